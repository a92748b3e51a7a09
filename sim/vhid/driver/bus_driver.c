/* The virtual HID bus: the root device's driver, its control interface and
 * the hand-over of device requests to the simulated-adapter program. */
#include "sim/vhid/driver/bus_driver.h"

/* Skipping the stack location lets the lower driver see the same parameters this one got; the
   status returned is the lower driver's. */
static NTSTATUS pass_down(struct vhid_bus *bus, IRP *irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(bus->lower, irp);
}

void vhid_hold_until(LONGLONG moment) {
  LARGE_INTEGER frequency;
  const LONGLONG start = KeQueryPerformanceCounter(&frequency).QuadPart;
  /* The cap is the hold limit turned into performance counts, multiplying before dividing. With a
     frequency of 10,000,000 counts per second, a 1,000 µs limit becomes 10,000 counts past start. */
  const LONGLONG last = start + frequency.QuadPart * VHID_LONGEST_HOLD_US / 1000000;
  /* A moment already passed ends the spin below at once; a moment beyond the cap is cut to the
     cap. */
  const LONGLONG until = moment < last ? moment : last;
  while (vhid_now() < until) YieldProcessor();
}

/* Matches IRPs sent through the given control handle, so a closing handle's waiting requests can
   be singled out. */
static BOOLEAN owned_by(IRP *irp, void *file) {
  return IoGetCurrentIrpStackLocation(irp)->FileObject == file;
}

static void fill_request(struct vhid_request *out, IRP *irp) {
  IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(irp);
  /* Zeroing first means fields a kind does not use, such as index or data, reach the program as
     zeros rather than stale bytes. */
  RtlZeroMemory(out, sizeof *out);
  out->id = irp_request_id(irp);
  out->serial = irp_child(irp)->serial;
  out->kind = irp_kind(irp);
  out->queued = irp_queued(irp);
  out->handed = vhid_now();
  if (out->kind == VHID_OUTPUT_REPORT) {
    const HID_XFER_PACKET *packet = irp->UserBuffer;
    /* The output report is clipped to VHID_MAX_REPORT, so the copy fits in data and length tells
       the program how many bytes it really got. */
    out->length = min(packet->reportBufferLen, (ULONG)VHID_MAX_REPORT);
    RtlCopyMemory(out->data, packet->reportBuffer, out->length);
  } else if (out->kind == VHID_INDEXED_STRING) {
    /* For an indexed string, the program learns the string index and how much room the caller has,
       so its answer can fit the output buffer. */
    out->index = *(const ULONG *)irp->AssociatedIrp.SystemBuffer;
    out->length = stack->Parameters.DeviceIoControl.OutputBufferLength;
  }
}

/* A waiting program's port (0: any), kept in its IRP while it waits. */
static ULONG program_port(IRP *program) {
  /* For program IRPs, DriverContext[0] holds the port set by IOCTL_VHID_NEXT_REQUEST. For device
     requests, the same slot holds the request id. */
  return (ULONG)(ULONG_PTR)program->Tail.Overlay.DriverContext[0];
}

static BOOLEAN serves_port(IRP *program, void *port) {
  return program_port(program) == 0 || program_port(program) == *(ULONG *)port;
}

/* Requests go out in the order they sit on unsent, and the walk stops as soon as no program is
   waiting. */
void vhid_dispatch_requests(struct vhid_bus *bus, LIST_ENTRY *done) {
  LIST_ENTRY *entry = bus->unsent.Flink;
  while (entry != &bus->unsent && !IsListEmpty(&bus->waiting_programs)) {
    IRP *request = CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
    ULONG port = irp_child(request)->identity.port;
    IRP *program;
    /* The cursor moves on before vhid_take_this can unlink the current request from unsent. */
    entry = entry->Flink;
    program = vhid_take_first_matching(&bus->waiting_programs, serves_port, &port);
    /* No waiting program serves this request's port, but a later request for another port may
       still find one. */
    if (!program) continue;
    if (!vhid_take_this(request)) {
      /* The request is being cancelled, so the program goes back to waiting and can serve the next
         request. */
      vhid_queue_irp(&bus->waiting_programs, program);
      continue;
    }
    fill_request(program->AssociatedIrp.SystemBuffer, request);
    program->IoStatus.Status = STATUS_SUCCESS;
    /* Information tells the I/O manager to copy one whole vhid_request back to the program's
       buffer. */
    program->IoStatus.Information = sizeof(struct vhid_request);
    /* Completion waits for the caller to release the lock; done collects both program and request
       IRPs. */
    InsertTailList(done, &program->Tail.Overlay.ListEntry);
    /* A held gate waits for the end of the hold, the others for an answer. */
    if (!vhid_queue_irp(
            irp_kind(request) == VHID_ATTRIBUTES_HELD ? &bus->held : &bus->answer_awaited,
            request)) {
      /* The request was cancelled before it could be re-queued, so it is completed as cancelled
         along with the rest. */
      request->IoStatus.Status = STATUS_CANCELLED;
      request->IoStatus.Information = 0;
      InsertTailList(done, &request->Tail.Overlay.ListEntry);
    }
  }
}

/* Completes IRPs whose status is already set. */
static void complete_prepared(LIST_ENTRY *list) {
  while (!IsListEmpty(list)) {
    IRP *irp = CONTAINING_RECORD(RemoveHeadList(list), IRP, Tail.Overlay.ListEntry);
    IoCompleteRequest(irp, IO_NO_INCREMENT);
  }
}

/* Caller holds the lock. Unplugged children stay on the list with present cleared; their serials
   yield null. */
static struct vhid_child *find_child(struct vhid_bus *bus, ULONG serial) {
  LIST_ENTRY *entry;
  for (entry = bus->children.Flink; entry != &bus->children; entry = entry->Flink) {
    struct vhid_child *child = CONTAINING_RECORD(entry, struct vhid_child, link);
    if (child->serial == serial && child->present) return child;
  }
  return NULL;
}

static BOOLEAN has_id(IRP *irp, void *id) { return irp_request_id(irp) == (ULONG)(ULONG_PTR)id; }

static NTSTATUS answer(struct vhid_bus *bus, const struct vhid_answer *in, LONGLONG *completed) {
  LIST_ENTRY found;
  KIRQL irql;
  IRP *request;
  InitializeListHead(&found);
  KeAcquireSpinLock(&bus->lock, &irql);
  /* Only requests the program has already been handed can be answered; the match runs under the
     lock, the completion after it. */
  vhid_take_matching(&bus->answer_awaited, &found, has_id, (void *)(ULONG_PTR)in->id);
  KeReleaseSpinLock(&bus->lock, irql);
  /* An unknown id, an id already answered or a cancelled request all give STATUS_NOT_FOUND to the
     program. */
  if (IsListEmpty(&found)) return STATUS_NOT_FOUND;
  request = CONTAINING_RECORD(RemoveHeadList(&found), IRP, Tail.Overlay.ListEntry);

  /* Spinning to not_before places the completion at the moment the program asked for, capped by
     the hold limit. */
  vhid_hold_until(in->not_before);
  if (in->status != STATUS_SUCCESS) {
    *completed = vhid_now();
    vhid_complete(request, in->status, 0);
  } else if (irp_kind(request) == VHID_OUTPUT_REPORT) {
    /* Written: the report and its report-ID byte, as a USB device counts it. */
    const HID_XFER_PACKET *packet = request->UserBuffer;
    *completed = vhid_now();
    /* An 8-byte report is counted as 9 bytes written. */
    vhid_complete(request, STATUS_SUCCESS, packet->reportBufferLen + 1);
  } else {
    IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(request);
    ULONG room = stack->Parameters.DeviceIoControl.OutputBufferLength;
    /* A request with an MDL is written through its system mapping; otherwise the answer goes to
       UserBuffer. */
    void *out = request->MdlAddress
                    ? MmGetSystemAddressForMdlSafe(request->MdlAddress, NormalPagePriority)
                    : request->UserBuffer;
    /* The answer is cut to the caller's room: a 40-byte answer into a 32-byte buffer copies 32
       bytes. */
    ULONG length = min(room, in->length);
    if (out) RtlCopyMemory(out, in->data, length);
    *completed = vhid_now();
    vhid_complete(request, out ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES, out ? length : 0);
  }
  /* The answer call itself succeeds even when the device request was failed as the program asked. */
  return STATUS_SUCCESS;
}

static BOOLEAN any(IRP *irp, void *context) {
  (void)irp;
  (void)context;
  return TRUE;
}
static BOOLEAN is_gate(IRP *irp, void *context) {
  (void)context;
  return irp_kind(irp) == VHID_ATTRIBUTES_HELD;
}

/* Setting the hold only records it. Releasing it completes, with success and outside the lock,
   every held gate and every gate still on unsent. */
static NTSTATUS hold_attributes(struct vhid_bus *bus, BOOLEAN hold) {
  LIST_ENTRY released;
  KIRQL irql;
  InitializeListHead(&released);
  KeAcquireSpinLock(&bus->lock, &irql);
  bus->holding_attributes = hold;
  if (!hold) {
    /* The held ones, and those the program has not been told of yet. */
    vhid_take_matching(&bus->held, &released, any, NULL);
    vhid_take_matching(&bus->unsent, &released, is_gate, NULL);
  }
  KeReleaseSpinLock(&bus->lock, irql);
  vhid_complete_all(&released, STATUS_SUCCESS);
  return STATUS_SUCCESS;
}

static NTSTATUS control_request(struct vhid_bus *bus, IRP *irp) {
  IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(irp);
  ULONG in_size = stack->Parameters.DeviceIoControl.InputBufferLength;
  ULONG out_size = stack->Parameters.DeviceIoControl.OutputBufferLength;
  /* These buffered requests share one system buffer for input and output, so results overwrite the
     input. */
  void *buffer = irp->AssociatedIrp.SystemBuffer;
  KIRQL irql;

  switch (stack->Parameters.DeviceIoControl.IoControlCode) {
    case IOCTL_VHID_PLUG: {
      struct vhid_plug plug;
      ULONG serial = 0;
      NTSTATUS status;
      if (in_size < sizeof plug || out_size < sizeof serial)
        return vhid_complete(irp, STATUS_INVALID_PARAMETER, 0);
      /* The plug description is copied out before the serial is written over the same buffer. */
      RtlCopyMemory(&plug, buffer, sizeof plug);
      status = vhid_plug(bus, stack->FileObject, &plug, &serial);
      *(ULONG *)buffer = serial;
      /* On failure Information is 0, so the serial written above is not copied back. */
      return vhid_complete(irp, status, NT_SUCCESS(status) ? sizeof serial : 0);
    }
    case IOCTL_VHID_UNPLUG: {
      struct vhid_child *child;
      if (in_size < sizeof(ULONG)) return vhid_complete(irp, STATUS_INVALID_PARAMETER, 0);
      KeAcquireSpinLock(&bus->lock, &irql);
      child = find_child(bus, *(ULONG *)buffer);
      KeReleaseSpinLock(&bus->lock, irql);
      if (!child) return vhid_complete(irp, STATUS_NO_SUCH_DEVICE, 0);
      /* vhid_unplug is called without the lock, as it requires. */
      vhid_unplug(child);
      return vhid_complete(irp, STATUS_SUCCESS, 0);
    }
    case IOCTL_VHID_NEXT_REQUEST: {
      LIST_ENTRY done;
      BOOLEAN queued;
      if (out_size < sizeof(struct vhid_request))
        return vhid_complete(irp, STATUS_INVALID_PARAMETER, 0);
      InitializeListHead(&done);
      /* An optional ULONG input picks a port; shorter input stores 0, which serves every port. */
      irp->Tail.Overlay.DriverContext[0] =
          (void *)(ULONG_PTR)(in_size >= sizeof(ULONG) ? *(ULONG *)buffer : 0);
      KeAcquireSpinLock(&bus->lock, &irql);
      queued = vhid_queue_irp(&bus->waiting_programs, irp);
      /* Dispatching right after queuing hands over any request already waiting on unsent. */
      if (queued) vhid_dispatch_requests(bus, &done);
      KeReleaseSpinLock(&bus->lock, irql);
      if (!queued) vhid_complete(irp, STATUS_CANCELLED, 0);
      complete_prepared(&done);
      return STATUS_PENDING;
    }
    case IOCTL_VHID_ANSWER: {
      LONGLONG completed = 0;
      NTSTATUS status;
      /* Only the fixed part up to data must be present. */
      if (in_size < FIELD_OFFSET(struct vhid_answer, data))
        return vhid_complete(irp, STATUS_INVALID_PARAMETER, 0);
      status = answer(bus, buffer, &completed);
      /* The completion time is returned only when the output buffer can hold it. */
      if (NT_SUCCESS(status) && out_size >= sizeof completed) {
        *(LONGLONG *)buffer = completed;
        return vhid_complete(irp, status, sizeof completed);
      }
      return vhid_complete(irp, status, 0);
    }
    case IOCTL_VHID_INPUT_REPORT: {
      const struct vhid_input *input = buffer;
      struct vhid_child *child;
      /* Whole, so that the bus has room for the report's times. */
      if (in_size < sizeof *input || input->length > VHID_MAX_REPORT)
        return vhid_complete(irp, STATUS_INVALID_PARAMETER, 0);
      KeAcquireSpinLock(&bus->lock, &irql);
      child = find_child(bus, input->serial);
      KeReleaseSpinLock(&bus->lock, irql);
      if (!child) return vhid_complete(irp, STATUS_NO_SUCH_DEVICE, 0);
      /* vhid_child_input decides the IRP's fate and returns its status. */
      return vhid_child_input(child, irp);
    }
    case IOCTL_VHID_HOLD_ATTRIBUTES:
      if (in_size < sizeof(ULONG)) return vhid_complete(irp, STATUS_INVALID_PARAMETER, 0);
      /* Any nonzero ULONG starts the hold; zero ends it. */
      return vhid_complete(irp, hold_attributes(bus, *(ULONG *)buffer != 0), 0);
    default:
      return vhid_complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

/* The program's handle is closing: its waiting requests end, its devices go. */
static void forget_program(struct vhid_bus *bus, FILE_OBJECT *file) {
  LIST_ENTRY waiting;
  LIST_ENTRY *entry;
  KIRQL irql;
  InitializeListHead(&waiting);
  KeAcquireSpinLock(&bus->lock, &irql);
  vhid_take_matching(&bus->waiting_programs, &waiting, owned_by, file);
  KeReleaseSpinLock(&bus->lock, irql);
  vhid_complete_all(&waiting, STATUS_CANCELLED);

  /* The scan restarts after each unplug because vhid_unplug runs without the lock and the list may
     change meanwhile. */
  for (;;) {
    struct vhid_child *owned = NULL;
    KeAcquireSpinLock(&bus->lock, &irql);
    for (entry = bus->children.Flink; entry != &bus->children; entry = entry->Flink) {
      struct vhid_child *child = CONTAINING_RECORD(entry, struct vhid_child, link);
      if (child->present && child->owner == file) {
        owned = child;
        break;
      }
    }
    KeReleaseSpinLock(&bus->lock, irql);
    if (!owned) break;
    vhid_unplug(owned);
  }
  /* A hold is released whichever handle set it. */
  if (bus->holding_attributes) hold_attributes(bus, FALSE);
}

static NTSTATUS bus_pnp(struct vhid_bus *bus, IRP *irp) {
  IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(irp);
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
      /* Enabling the interface on start lets the program find and open the bus. */
      IoSetDeviceInterfaceState(&bus->control_interface, TRUE);
      irp->IoStatus.Status = STATUS_SUCCESS;
      return pass_down(bus, irp);
    case IRP_MN_QUERY_DEVICE_RELATIONS: {
      DEVICE_RELATIONS *relations;
      LIST_ENTRY *entry;
      ULONG count = 0;
      KIRQL irql;
      /* Other relation types pass down untouched. */
      if (stack->Parameters.QueryDeviceRelations.Type != BusRelations) return pass_down(bus, irp);
      KeAcquireSpinLock(&bus->lock, &irql);
      for (entry = bus->children.Flink; entry != &bus->children; entry = entry->Flink)
        if (CONTAINING_RECORD(entry, struct vhid_child, link)->present) ++count;
      /* The buffer is taken while the spin lock is held, so it comes from nonpaged pool, and the
         count cannot change before the fill loop. */
      relations = ExAllocatePoolWithTag(
          NonPagedPool,
          FIELD_OFFSET(DEVICE_RELATIONS, Objects) + (count + 1) * sizeof(DEVICE_OBJECT *),
          VHID_POOL_TAG);
      if (relations) {
        relations->Count = 0;
        for (entry = bus->children.Flink; entry != &bus->children; entry = entry->Flink) {
          struct vhid_child *child = CONTAINING_RECORD(entry, struct vhid_child, link);
          if (!child->present) continue;
          /* Each reported PDO gets a reference, which the PnP manager releases once it has read
             the relations. */
          ObReferenceObject(child->pdo);
          relations->Objects[relations->Count++] = child->pdo;
        }
      }
      KeReleaseSpinLock(&bus->lock, irql);
      if (!relations) return vhid_complete(irp, STATUS_INSUFFICIENT_RESOURCES, 0);
      irp->IoStatus.Status = STATUS_SUCCESS;
      /* The relations travel in Information with a success status, then go down the stack as PnP
         requires. */
      irp->IoStatus.Information = (ULONG_PTR)relations;
      return pass_down(bus, irp);
    }
    case IRP_MN_REMOVE_DEVICE: {
      NTSTATUS status;
      IoSetDeviceInterfaceState(&bus->control_interface, FALSE);
      irp->IoStatus.Status = STATUS_SUCCESS;
      /* Teardown follows the pass-down: detach from the lower device, free the interface name,
         then delete the FDO. */
      status = pass_down(bus, irp);
      IoDetachDevice(bus->lower);
      RtlFreeUnicodeString(&bus->control_interface);
      IoDeleteDevice(bus->fdo);
      return status;
    }
    default:
      return pass_down(bus, irp);
  }
}

static NTSTATUS dispatch(DEVICE_OBJECT *device, IRP *irp) {
  IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(irp);
  struct vhid_bus *bus = device->DeviceExtension;
  /* The bus FDO and the child PDOs share this driver. The kind field leads both extensions and
     tells them apart. */
  if (bus->kind == VHID_CHILD) {
    struct vhid_child *child = device->DeviceExtension;
    if (stack->MajorFunction == IRP_MJ_PNP) return vhid_child_pnp(child, irp);
    return vhid_child_request(child, irp);
  }
  switch (stack->MajorFunction) {
    case IRP_MJ_PNP:
      return bus_pnp(bus, irp);
    case IRP_MJ_POWER:
      PoStartNextPowerIrp(irp);
      IoSkipCurrentIrpStackLocation(irp);
      return PoCallDriver(bus->lower, irp);
    case IRP_MJ_CREATE:
      return vhid_complete(irp, STATUS_SUCCESS, 0);
    case IRP_MJ_CLEANUP:
    case IRP_MJ_CLOSE:
      forget_program(bus, stack->FileObject);
      return vhid_complete(irp, STATUS_SUCCESS, 0);
    case IRP_MJ_DEVICE_CONTROL:
      return control_request(bus, irp);
    default:
      return vhid_complete(irp, STATUS_INVALID_DEVICE_REQUEST, 0);
  }
}

static NTSTATUS NTAPI add_device(DRIVER_OBJECT *driver, DEVICE_OBJECT *pdo) {
  DEVICE_OBJECT *fdo;
  struct vhid_bus *bus;
  NTSTATUS status = IoCreateDevice(driver, sizeof *bus, NULL, FILE_DEVICE_BUS_EXTENDER,
                                   FILE_DEVICE_SECURE_OPEN, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  bus = fdo->DeviceExtension;
  RtlZeroMemory(bus, sizeof *bus);
  bus->kind = VHID_BUS;
  bus->fdo = fdo;
  bus->pdo = pdo;
  /* Starting at 1 keeps 0 free: plug leaves a serial of 0 on failure. */
  bus->next_serial = 1;
  bus->next_request_id = 1;
  KeInitializeSpinLock(&bus->lock);
  InitializeListHead(&bus->children);
  InitializeListHead(&bus->waiting_programs);
  InitializeListHead(&bus->unsent);
  InitializeListHead(&bus->answer_awaited);
  InitializeListHead(&bus->held);
  status = IoRegisterDeviceInterface(pdo, &VHID_CONTROL_INTERFACE, NULL, &bus->control_interface);
  if (!NT_SUCCESS(status)) {
    IoDeleteDevice(fdo);
    return status;
  }
  bus->lower = IoAttachDeviceToDeviceStack(fdo, pdo);
  /* Until this flag is cleared, the device receives no IRPs. */
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

static void NTAPI unload(DRIVER_OBJECT *driver) { (void)driver; }

NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT *driver, UNICODE_STRING *registry_path) {
  ULONG i;
  (void)registry_path;
  /* Every major function goes to dispatch, which sorts IRPs by device kind. */
  for (i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i) driver->MajorFunction[i] = dispatch;
  driver->DriverExtension->AddDevice = add_device;
  driver->DriverUnload = unload;
  return STATUS_SUCCESS;
}
