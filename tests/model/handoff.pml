/*
 * The handoff between the scanner thread and the command thread, the
 * program's whole shared state: PublishedDevice (engine/device_handle.*),
 * CommandActivity (engine/command_activity.h), the scanner's cycle
 * (discovery/device_scanner.cpp, discovery/adapter_walk.h) and the engine's
 * commands (engine/update_command.cpp, engine/device_commands.cpp).
 *
 * Each statement that touches shared state is one atomic operation of the
 * code; its comment names the file and quotes the line it stands for
 * (check-handoff finds each quote in its file). Statements on a thread's
 * own variables only are merged into the step they belong to. Ghost
 * variables, which the code does not have, only record what the properties
 * ask about and are set inside the step they describe.
 *
 * The properties, each an assertion below:
 *   held open     a handle is never closed while a command holds it or a
 *                 take is copying it;
 *   live slot     a take never reads a freed slot;
 *   no leak       once both threads have ended and the state is destroyed,
 *                 every slot is freed and every handle closed;
 *   out of the way  after a command begins working with the adapter, the
 *                 scanner makes at most one more walk step (the one its
 *                 last check let through before the command began);
 *   no stale walk a walk during which a command began (or resumed)
 *                 working with the adapter is never published. The walk
 *                 ends with the scanner's check that the activity did not
 *                 change; a command may still begin between that check and
 *                 the exchange that publishes, and then takes a handle of a
 *                 walk made before it began, as if it had begun a moment
 *                 later. Only a scanner held between the two for a whole
 *                 command would publish a handle older than the command's
 *                 reset; its next cycle replaces it.
 * spin also reports any end state where a thread is stuck.
 *
 * Memory orders. spin's model is sequentially consistent. The code keeps
 * it so: every atomic operation of the protocol uses the default order,
 * memory_order_seq_cst (check-handoff fails if one of the files above
 * names another order). For a program without data races whose atomics
 * are all seq_cst, C++ guarantees sequentially consistent executions, and
 * the non-atomic accesses here (the Slot and the handle it holds) are
 * race-free exactly when "live slot" and "held open" hold. The orders that
 * matter, and why acquire/release would not do:
 *   - Take's fetch_add(taking_) then load(current_), against Publish's
 *     exchange(current_) then load(taking_): each thread writes one
 *     location and then reads the other. Only a single total order over
 *     the four (seq_cst) rules out both reads seeing the old values, which
 *     would let the publisher free the slot a take is about to copy.
 *   - The new Slot is written before the exchange (its release half) and
 *     read after Take's load of current_ (an acquire).
 *   - Take's copy of the slot, with its count increment, comes before its
 *     fetch_sub (a release); Publish's load of taking_ that reads zero is
 *     an acquire reading that fetch_sub or a later change of the count, so
 *     the copy happens before the delete.
 *   - shared_ptr's own count is one location changed by read-modify-write
 *     operations only: every increment and decrement sees the latest
 *     count, which is all this model assumes of it.
 *   - CommandActivity: only the command's thread stores the mark; the
 *     scanner loads it. Store and loads are seq_cst, so the scanner's
 *     check reads either the mark before a Begin or one after it, in the
 *     same total order as the takes and publishes above.
 *
 * Bounds: two commands, each with one message in the middle or none; walks
 * of up to two interfaces; the scanner cycles until the window stops it.
 *
 * Deliberate faults, for the check that the model can fail:
 *   -DFREE_WHILE_TAKING  Publish frees the replaced slot without waiting
 *                        for the takers' count to reach zero;
 *   -DUNCHECKED_WALK     the scanner publishes a walk without asking
 *                        whether the command's activity changed during it;
 *   -DUNASKED_STEP       the walk opens the next interface without asking
 *                        whether the command's activity changed.
 */

#define NONE 0
#define SLOTS 3
#define HANDLES 5
#define COMMANDS 2
#define INTERFACES 2

#define Working(m) ((m) & 1)

/* PublishedDevice */
byte current = NONE;          /* current_ */
byte taking = 0;              /* taking_ */
byte slotHandle[SLOTS + 1];   /* Slot::handle */
bool slotLive[SLOTS + 1];     /* allocated and not yet deleted */

/* shared_ptr<DeviceHandle>: the count of its control block, and whether
   the handle is open */
byte refs[HANDLES + 1];
bool open[HANDLES + 1];

/* CommandActivity::mark_, and UpdateState::runFlag */
byte mark = 0;
bool runFlag = true;

/* Ghosts */
byte held[HANDLES + 1];     /* references that commands hold */
byte copying[HANDLES + 1];  /* takes between reading slot->handle and counting */
byte starts = 0;            /* times the command began or resumed working */
byte stepsWhileWorking = 0; /* walk steps since the command last started working */
bool engineDone = false;

/* shared_ptr's release: one atomic decrement; the thread that takes the
   count to zero closes the handle. */
inline release(h) {
  atomic {
    refs[h]--;
    if
    :: refs[h] == 0 ->
       assert(held[h] == 0 && copying[h] == 0); /* held open */
       open[h] = false
    :: else
    fi
  }
}

/* CommandActivity::Set, from the command's thread: "const Mark changes =
   (mark_.load() >> 1) + 1;" then "mark_.store(changes << 1 | (working ?
   1u : 0u));" (engine/command_activity.h). */
inline setWorking(working, changes) {
  changes = (mark >> 1) + 1;     /* engine/command_activity.h: "(mark_.load() >> 1) + 1" */
  atomic {
    mark = changes << 1 | working; /* engine/command_activity.h: "mark_.store(changes << 1" */
    changes = 0;
    if
    :: working -> starts++; stepsWhileWorking = 0
    :: else
    fi
  }
}

/* PublishedDevice::Take into h: the handle, counted, or NONE. */
inline take(h, s) {
  taking++;                   /* engine/device_handle.cpp: "taking_.fetch_add(1);" */
  s = current;                /* engine/device_handle.cpp: "const Slot* slot = current_.load();" */
  if
  :: s == NONE -> h = NONE
  :: else ->
     /* engine/device_handle.cpp: "slot ? slot->handle : nullptr" reads the
        slot, then counts the copy in the handle's control block. */
     atomic {
       assert(slotLive[s]);   /* live slot */
       h = slotHandle[s];
       copying[h]++
     }
     atomic {
       assert(slotLive[s] && open[h]); /* live slot, held open */
       refs[h]++;
       copying[h]--;
       held[h]++
     }
  fi;
  atomic { taking--; s = NONE } /* engine/device_handle.cpp: "taking_.fetch_sub(1);" */
}

/* One command step with the handle it took: "const auto handle =
   state_.device.Take();" (engine/device_commands.cpp), a report on it, and
   the handle let go when the step returns. */
inline commandStep(h, s) {
  take(h, s);
  if
  :: h != NONE ->
     assert(open[h]);         /* held open: the report goes to an open handle */
     atomic { held[h]--; release(h); h = NONE }
  :: else
  fi
}

/* PublishedDevice::Publish of h (NONE publishes none). */
inline publish(h, fresh, replaced, old) {
  fresh = NONE;
  if
  :: h != NONE ->
     /* engine/device_handle.cpp: "new Slot{std::move(handle)}"; memory a
        delete gave back may be handed out again. */
     atomic {
       fresh = 1;
       do
       :: slotLive[fresh] -> fresh++
       :: else -> break
       od;
       assert(fresh <= SLOTS);
       slotLive[fresh] = true;
       slotHandle[fresh] = h
     }
  :: else
  fi;
  /* engine/device_handle.cpp: "Slot* replaced = current_.exchange(" */
  atomic { replaced = current; current = fresh };
  if
  :: replaced == NONE -> skip /* engine/device_handle.cpp: "if (!replaced) return;" */
  :: else ->
#ifndef FREE_WHILE_TAKING
     do
     :: taking != 0 -> skip   /* engine/device_handle.cpp: "while (taking_.load() != 0)" */
     :: else -> break
     od;
#endif
     /* engine/device_handle.cpp: "delete replaced;" */
     atomic {
       old = slotHandle[replaced];
       slotLive[replaced] = false;
       release(old);
       old = NONE
     }
  fi;
  fresh = NONE;
  replaced = NONE
}

/* HidSystem::OpenInterface found the update-mode interface: a new open
   handle, held by the walk alone. */
inline openHandle(h) {
  atomic {
    h = 1;
    do
    :: open[h] || refs[h] != 0 -> h++
    :: else -> break
    od;
    assert(h <= HANDLES);
    open[h] = true;
    refs[h] = 1
  }
}

proctype Scanner() {
  byte start, candidate, found, step, startsAtStart, startsAtEnd;
  byte fresh, replaced, old;
  /* discovery/device_scanner.cpp: "while (state_.runFlag.load()) ScanCycle();" */
  do
  :: runFlag ->
cycle:
     /* AwaitIdleCommand: "CommandActivity::Mark mark = state_.command.Now();" */
     atomic { start = mark; startsAtStart = starts };
     do
     :: Working(start) ->
        if
        :: !runFlag -> goto stopped /* discovery/device_scanner.cpp: "if (!state_.runFlag.load()) return std::nullopt;" */
        :: else
        fi;
        atomic { start = mark; startsAtStart = starts } /* discovery/device_scanner.cpp: "mark = state_.command.Now();" */
     :: else -> break
     od;
     /* WalkAdapters: "for (unsigned index = 0; goOn(); ++index)" */
     candidate = NONE;
     step = 0;
     do
     :: step < INTERFACES ->
#ifndef UNASKED_STEP
        if
        :: mark != start -> break /* discovery/device_scanner.cpp: "return state_.command.Now() == *start;" */
        :: else
        fi;
#endif
        /* discovery/adapter_walk.h: "std::unique_ptr<HidDevice> device = hid.OpenInterface(index);"
           with its attributes and, for a normal-mode adapter, the request
           to restart: the walk's step on the adapter. */
        atomic {
          if
          :: Working(mark) ->
             stepsWhileWorking++;
             assert(stepsWhileWorking <= 1) /* out of the way */
          :: else
          fi
        };
        if
        :: skip /* no update-mode interface at this index */
        :: openHandle(found);
           /* discovery/adapter_walk.h: "if (update) updateMode = std::move(device);" */
           if
           :: candidate != NONE -> release(candidate)
           :: else
           fi;
           candidate = found;
           found = NONE
        fi;
        step++
     :: else -> break
     od;
     atomic { startsAtEnd = starts; step = 0 };
#ifndef UNCHECKED_WALK
     /* discovery/device_scanner.cpp: "if (!unchanged()) continue;" */
     if
     :: mark != start ->
        if
        :: candidate != NONE -> release(candidate)
        :: else
        fi;
        goto cycle
     :: else
     fi;
#endif
     atomic {
       assert(startsAtEnd == startsAtStart); /* no stale walk */
       startsAtStart = 0;
       startsAtEnd = 0
     };
     /* discovery/device_scanner.cpp: "state_.device.Publish(std::shared_ptr<DeviceHandle>(std::move(candidate)));" */
     publish(candidate, fresh, replaced, old);
     candidate = NONE
  :: else -> break
  od;
stopped:
  skip
}

proctype Engine() {
  byte commands = 0, changes, h, s;
  do
  :: commands < COMMANDS ->
     setWorking(1, changes); /* engine/update_command.cpp: "state_.command.Begin();" */
     commandStep(h, s);       /* QueryDevice */
     if
     :: setWorking(0, changes); /* engine/update_command.cpp: "state_.command.AwaitUser();" */
        setWorking(1, changes) /* engine/update_command.cpp: "state_.command.Resume();" */
     :: skip
     fi;
     commandStep(h, s);       /* BeginProgramming, a write, a reset */
     setWorking(0, changes); /* engine/update_command.cpp: "state_.command.End();" */
     commands++
  :: else -> break
  od;
  engineDone = true
}

init {
  byte i;
  atomic {
    run Scanner();
    run Engine()
  };
  /* The window stops the scanner once it is done with commands. */
  engineDone -> runFlag = false;
  _nr_pr == 1;
  /* engine/device_handle.cpp: "PublishedDevice::~PublishedDevice() { delete current_.load(); }" */
  if
  :: current != NONE ->
     atomic { i = slotHandle[current]; slotLive[current] = false; release(i) }
  :: else
  fi;
  i = 1;
  do
  :: i <= SLOTS -> assert(!slotLive[i]); i++ /* no leak */
  :: else -> break
  od;
  i = 1;
  do
  :: i <= HANDLES -> assert(!open[i] && refs[i] == 0); i++ /* no leak */
  :: else -> break
  od
}
