/* The virtual HID bus: one root-enumerated device whose control interface
 * lets the simulated-adapter program plug in HID devices (the bus's
 * children), and which hands the children's requests to that program. */
#pragma once

#define VHID_KERNEL_MODE
#include "sim/vhid/driver/hid_minidriver_declarations.h"
#include "sim/vhid/driver/virtual_hid_interface.h"

#define VHID_POOL_TAG 0x64696856 /* "Vhid" */

enum vhid_device_kind { VHID_BUS = 0x53554256, VHID_CHILD = 0x444c4843 };

struct vhid_bus {
  ULONG kind;
  DEVICE_OBJECT *fdo;
  DEVICE_OBJECT *pdo;   /* the root device the bus sits on */
  DEVICE_OBJECT *lower; /* the next device down its stack */
  UNICODE_STRING control_interface;
  KSPIN_LOCK lock; /* guards everything below and every child's lists */
  LIST_ENTRY children;
  ULONG next_serial;
  ULONG next_request_id;
  BOOLEAN holding_attributes;
  LIST_ENTRY waiting_programs; /* IOCTL_VHID_NEXT_REQUEST requests */
  LIST_ENTRY unsent;           /* device requests the program has not seen */
  LIST_ENTRY answer_awaited;   /* device requests the program has seen */
  LIST_ENTRY held;             /* attributes gates, until the hold ends */
};

struct vhid_child {
  ULONG kind;
  LIST_ENTRY link; /* in the bus's children */
  struct vhid_bus *bus;
  DEVICE_OBJECT *pdo;
  FILE_OBJECT *owner; /* the control handle that plugged it */
  ULONG serial;
  BOOLEAN present; /* still among the bus relations */
  struct vhid_plug identity;
  LIST_ENTRY reads;     /* IOCTL_HID_READ_REPORT, waiting for a report */
  LIST_ENTRY inputs;    /* IOCTL_VHID_INPUT_REPORT, waiting for a read */
  LIST_ENTRY delivered; /* IOCTL_VHID_INPUT_REPORT, waiting for the next read */
};

/* Request bookkeeping kept in the IRP itself while it waits in a list. */
static inline ULONG irp_request_id(IRP *irp) {
  return (ULONG)(ULONG_PTR)irp->Tail.Overlay.DriverContext[0];
}
static inline struct vhid_child *irp_child(IRP *irp) { return irp->Tail.Overlay.DriverContext[1]; }
static inline ULONG irp_kind(IRP *irp) {
  return (ULONG)(ULONG_PTR)irp->Tail.Overlay.DriverContext[2];
}
/* When the request reached the bus, as a performance count. */
static inline LONGLONG irp_queued(IRP *irp) {
  return (LONGLONG)(ULONG_PTR)irp->Tail.Overlay.DriverContext[3];
}
static inline LONGLONG vhid_now(void) { return KeQueryPerformanceCounter(NULL).QuadPart; }
/* Returns at the performance count `moment` (at once when it has passed),
 * or VHID_LONGEST_HOLD_US from now if that comes first. It spins: a frame
 * boundary is met to a few microseconds, which no timer of the system
 * promises. */
void vhid_hold_until(LONGLONG moment);
static inline void set_irp_request(IRP *irp, struct vhid_child *child, ULONG kind, ULONG id) {
  irp->Tail.Overlay.DriverContext[0] = (void *)(ULONG_PTR)id;
  irp->Tail.Overlay.DriverContext[1] = child;
  irp->Tail.Overlay.DriverContext[2] = (void *)(ULONG_PTR)kind;
  irp->Tail.Overlay.DriverContext[3] = (void *)(ULONG_PTR)vhid_now();
}

/* Cancel-safe IRP lists, all under the bus's lock. Queuing marks the IRP
 * pending, so its dispatch returns STATUS_PENDING; false when it was
 * cancelled already, and the caller completes it as cancelled once it has
 * let go of the lock. A queued IRP that is cancelled is taken off its list
 * and completed by its cancel routine. */
BOOLEAN vhid_queue_irp(LIST_ENTRY *list, IRP *irp);
/* The first IRP of the list that is not being cancelled, taken off it; null
 * when there is none. Caller holds the lock. */
IRP *vhid_take_irp(LIST_ENTRY *list);
/* Takes this queued IRP off its list; false when it is being cancelled.
 * Caller holds the lock. */
BOOLEAN vhid_take_this(IRP *irp);
/* The first IRP of the list that matches and is not being cancelled, taken
 * off it; null when there is none. Caller holds the lock. */
IRP *vhid_take_first_matching(LIST_ENTRY *list, BOOLEAN (*matches)(IRP *, void *), void *context);
/* Moves every IRP of `from` that matches into `to` (a local list), for
 * completing outside the lock. Caller holds the lock. */
void vhid_take_matching(LIST_ENTRY *from, LIST_ENTRY *to, BOOLEAN (*matches)(IRP *, void *),
                        void *context);
void vhid_complete_all(LIST_ENTRY *list, NTSTATUS status);
NTSTATUS vhid_complete(IRP *irp, NTSTATUS status, ULONG_PTR information);

/* Hands unsent device requests to waiting programs. Caller holds the lock;
 * the requests handed over are moved into `done` for completing after it. */
void vhid_dispatch_requests(struct vhid_bus *bus, LIST_ENTRY *done);

NTSTATUS vhid_child_pnp(struct vhid_child *child, IRP *irp);
NTSTATUS vhid_child_request(struct vhid_child *child, IRP *irp);
/* Takes the child out of the bus relations and fails its pending I/O.
 * Caller does not hold the lock. */
void vhid_unplug(struct vhid_child *child);
NTSTATUS vhid_plug(struct vhid_bus *bus, FILE_OBJECT *owner, const struct vhid_plug *plug,
                   ULONG *serial);
/* An input report from the program for the child. */
NTSTATUS vhid_child_input(struct vhid_child *child, IRP *irp);
