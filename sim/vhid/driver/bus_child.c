/* One virtual HID device on the bus: its identity, its report descriptor,
 * and the requests of the HID class driver above it. */
#include "sim/vhid/driver/bus_driver.h"

/* String identifiers of IOCTL_HID_GET_STRING: the class driver of Windows
 * sends the documented ones, Wine 8's the numbers of HID_STRING_TYPE. */
#define STRING_ID_MANUFACTURER 14
#define STRING_ID_PRODUCT 15

/* A vendor-defined collection with one input and one output report of the
 * device's lengths, 8-bit fields, no report IDs. */
static ULONG report_descriptor(const struct vhid_plug *identity, UCHAR *out) {
  /* A fixed opening, copied as it stands. Each report count follows it written low byte first, so
     a length of 64 becomes 0x40, 0x00. */
  const UCHAR head[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,
                        0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08};
  ULONG n = 0, i;
  for (i = 0; i < sizeof head; ++i) out[n++] = head[i];
  out[n++] = 0x96; /* report count, two bytes */
  out[n++] = (UCHAR)identity->input_length;
  out[n++] = (UCHAR)(identity->input_length >> 8);
  out[n++] = 0x09;
  out[n++] = 0x01;
  out[n++] = 0x81;
  out[n++] = 0x02; /* input: data, variable, absolute */
  out[n++] = 0x96;
  out[n++] = (UCHAR)identity->output_length;
  out[n++] = (UCHAR)(identity->output_length >> 8);
  out[n++] = 0x09;
  out[n++] = 0x01;
  out[n++] = 0x91;
  out[n++] = 0x02; /* output */
  out[n++] = 0xC0;
  /* The head's 14 bytes plus 15 more make 29, which fits the 64-byte buffers both callers pass. */
  return n;
}

/* Copies text without its terminator and returns the position after it, so calls can chain; the
   caller's zeroed buffer supplies the terminator. */
static WCHAR *append(WCHAR *at, const WCHAR *text) {
  while (*text) *at++ = *text++;
  return at;
}

static WCHAR *append_hex4(WCHAR *at, USHORT value) {
  static const WCHAR digits[] = L"0123456789ABCDEF";
  int shift;
  /* Always four uppercase digits, high nibble first: 0x1A2B gives 1A2B and 0x3C gives 003C. */
  for (shift = 12; shift >= 0; shift -= 4) *at++ = digits[(value >> shift) & 0xF];
  return at;
}

static WCHAR *append_decimal(WCHAR *at, ULONG value) {
  /* Ten places hold any 32-bit value, whose largest, 4294967295, has ten digits. Digits are made
     lowest first and copied out reversed; the do loop still writes one digit for 0. */
  WCHAR reversed[10];
  int n = 0;
  do reversed[n++] = (WCHAR)(L'0' + value % 10);
  while ((value /= 10) != 0);
  while (n) *at++ = reversed[--n];
  return at;
}

/* The answer to IRP_MN_QUERY_ID, in pool the PnP manager frees. The device
 * ID decides the HID path: hid#vid_xxxx&pid_xxxx#<serial>#{...}. Every
 * device shares one compatible ID, on which the minidriver is installed. */
static WCHAR *query_id(const struct vhid_child *child, BUS_QUERY_ID_TYPE type) {
  /* 64 characters, zeroed below so that every result ends in nulls and a list has its double null.
     The longest ID, VHIDBUS\VID_xxxx&PID_xxxx, takes 25. */
  WCHAR *id = ExAllocatePoolWithTag(PagedPool, 64 * sizeof(WCHAR), VHID_POOL_TAG);
  WCHAR *at = id;
  if (!id) return NULL;
  RtlZeroMemory(id, 64 * sizeof(WCHAR));
  switch (type) {
    case BusQueryDeviceID:
    /* Device ID and hardware IDs are the same string; read as hardware IDs, it is a one-item list
       whose second null comes from the zeroed pool. */
    case BusQueryHardwareIDs:
      at = append(at, L"VHIDBUS\\VID_");
      at = append_hex4(at, child->identity.vendor_id);
      at = append(at, L"&PID_");
      at = append_hex4(at, child->identity.product_id);
      break;
    case BusQueryCompatibleIDs:
      append(at, L"VHIDBUS\\VHID");
      break;
    case BusQueryInstanceID:
      append_decimal(at, child->serial);
      break;
    /* Other ID types get NULL, so vhid_child_pnp leaves the IRP's status as it came. */
    default:
      ExFreePool(id);
      return NULL;
  }
  return id;
}

/* DEVPKEY_Device_LocationPaths. */
static const DEVPROPKEY location_paths_key = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 37};

/* The device's location path, VHIDBUS(0)#PORT(<port>), as the one string of
 * a list. Windows builds the path from the bus's location interface; Wine's
 * PnP manager builds none, so the bus sets the property itself. */
static void set_location_path(struct vhid_child *child) {
  WCHAR paths[40];
  WCHAR *at = paths;
  NTSTATUS status;
  /* Zeroing supplies both nulls that end the one-string list. */
  RtlZeroMemory(paths, sizeof paths);
  at = append(at, L"VHIDBUS(0)#PORT(");
  at = append_decimal(at, child->identity.port);
  at = append(at, L")");
  /* The size counts the characters written plus the two nulls: port 3 gives 18 characters, so 20
     WCHARs. The largest port, 65535, needs 24 of the 40. */
  status = IoSetDevicePropertyData(child->pdo, &location_paths_key, 0, 0, DEVPROP_TYPE_STRING_LIST,
                                   (ULONG)((at - paths + 2) * sizeof(WCHAR)), paths);
  /* A failure is only logged; the device still starts. */
  if (!NT_SUCCESS(status))
    DbgPrint("vhidbus: device %lu: no location path: 0x%lx\n", child->serial,
             (unsigned long)status);
}

static BOOLEAN of_child(IRP *irp, void *child) { return irp_child(irp) == child; }

/* Under the bus lock, collects every IRP of this child, from its own lists and from the bus-wide
   request queues. It completes them only after the lock is released, so none is completed while
   the spin lock is held. */
static void fail_pending(struct vhid_child *child) {
  struct vhid_bus *bus = child->bus;
  LIST_ENTRY reads, requests, inputs;
  KIRQL irql;
  InitializeListHead(&reads);
  InitializeListHead(&requests);
  InitializeListHead(&inputs);
  KeAcquireSpinLock(&bus->lock, &irql);
  while (!IsListEmpty(&child->reads)) {
    IRP *irp = vhid_take_irp(&child->reads);
    if (irp) InsertTailList(&reads, &irp->Tail.Overlay.ListEntry);
  }
  /* Input reports still waiting and those already given to a read both fail, so the sender's
     SendInput returns nothing. */
  vhid_take_matching(&child->inputs, &inputs, of_child, child);
  vhid_take_matching(&child->delivered, &inputs, of_child, child);
  /* Requests not yet passed to the program, passed and awaiting an answer, or held are all picked
     out of the bus-wide queues by their child. */
  vhid_take_matching(&bus->unsent, &requests, of_child, child);
  vhid_take_matching(&bus->answer_awaited, &requests, of_child, child);
  vhid_take_matching(&bus->held, &requests, of_child, child);
  KeReleaseSpinLock(&bus->lock, irql);
  vhid_complete_all(&reads, STATUS_DELETE_PENDING);
  vhid_complete_all(&inputs, STATUS_NO_SUCH_DEVICE);
  /* A held attributes request goes on: the class driver answers it. */
  while (!IsListEmpty(&requests)) {
    IRP *irp = CONTAINING_RECORD(RemoveHeadList(&requests), IRP, Tail.Overlay.ListEntry);
    vhid_complete(
        irp, irp_kind(irp) == VHID_ATTRIBUTES_HELD ? STATUS_SUCCESS : STATUS_DELETE_PENDING, 0);
  }
}

/* Rejects zero or oversized report lengths before creating anything. The child lives in the new
   PDO's extension, and owner records the control handle that plugged it. The serial is taken under
   the bus lock, so concurrent plugs get distinct, increasing serials. Invalidating the bus
   relations then leads the PnP manager to query IDs and start the new child. */
NTSTATUS vhid_plug(struct vhid_bus *bus, FILE_OBJECT *owner, const struct vhid_plug *plug,
                   ULONG *serial) {
  DEVICE_OBJECT *pdo;
  struct vhid_child *child;
  KIRQL irql;
  NTSTATUS status;
  if (plug->input_length == 0 || plug->input_length > VHID_MAX_REPORT || plug->output_length == 0 ||
      plug->output_length > VHID_MAX_REPORT)
    return STATUS_INVALID_PARAMETER;
  status = IoCreateDevice(bus->fdo->DriverObject, sizeof *child, NULL, FILE_DEVICE_UNKNOWN,
                          FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &pdo);
  if (!NT_SUCCESS(status)) return status;
  child = pdo->DeviceExtension;
  RtlZeroMemory(child, sizeof *child);
  child->kind = VHID_CHILD;
  child->bus = bus;
  child->pdo = pdo;
  child->owner = owner;
  child->present = TRUE;
  child->identity = *plug;
  /* The names are cut to fit whatever the caller sent, so later string scans stop inside the
     arrays. */
  child->identity.manufacturer[VHID_MAX_STRING - 1] = 0;
  child->identity.product[VHID_MAX_STRING - 1] = 0;
  /* Port 0 becomes 1, the same default as DeviceIdentityOnBus. */
  if (child->identity.port == 0) child->identity.port = 1;
  InitializeListHead(&child->reads);
  InitializeListHead(&child->inputs);
  InitializeListHead(&child->delivered);
  /* Until this flag is cleared, the PnP manager does not use the PDO. */
  pdo->Flags &= ~DO_DEVICE_INITIALIZING;

  KeAcquireSpinLock(&bus->lock, &irql);
  child->serial = bus->next_serial++;
  InsertTailList(&bus->children, &child->link);
  KeReleaseSpinLock(&bus->lock, irql);
  *serial = child->serial;
  IoInvalidateDeviceRelations(bus->pdo, BusRelations);
  return STATUS_SUCCESS;
}

/* Marks the child absent first, so to_program, read_report and attributes_gate refuse new
   requests. It then fails the pending ones and asks for re-enumeration. The PDO is deleted later,
   in IRP_MN_REMOVE_DEVICE, because present is then false. */
void vhid_unplug(struct vhid_child *child) {
  KIRQL irql;
  KeAcquireSpinLock(&child->bus->lock, &irql);
  child->present = FALSE;
  KeReleaseSpinLock(&child->bus->lock, irql);
  fail_pending(child);
  IoInvalidateDeviceRelations(child->bus->pdo, BusRelations);
}

NTSTATUS vhid_child_pnp(struct vhid_child *child, IRP *irp) {
  IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(irp);
  /* Minor functions left unhandled keep the status and information already in the IRP. */
  NTSTATUS status = irp->IoStatus.Status;
  ULONG_PTR information = irp->IoStatus.Information;
  switch (stack->MinorFunction) {
    case IRP_MN_QUERY_ID: {
      WCHAR *id = query_id(child, stack->Parameters.QueryId.IdType);
      if (id) {
        status = STATUS_SUCCESS;
        /* The pool buffer passes to the PnP manager through Information. */
        information = (ULONG_PTR)id;
      }
      break;
    }
    case IRP_MN_QUERY_CAPABILITIES: {
      DEVICE_CAPABILITIES *caps = stack->Parameters.DeviceCapabilities.Capabilities;
      caps->Removable = TRUE;
      caps->SurpriseRemovalOK = TRUE;
      status = STATUS_SUCCESS;
      break;
    }
    case IRP_MN_QUERY_DEVICE_RELATIONS:
      /* Only TargetDeviceRelation is answered. The PDO is referenced because whoever receives the
         list releases each object in it. */
      if (stack->Parameters.QueryDeviceRelations.Type == TargetDeviceRelation) {
        DEVICE_RELATIONS *relations =
            ExAllocatePoolWithTag(PagedPool, sizeof *relations, VHID_POOL_TAG);
        if (!relations) {
          status = STATUS_INSUFFICIENT_RESOURCES;
          break;
        }
        ObReferenceObject(child->pdo);
        relations->Count = 1;
        relations->Objects[0] = child->pdo;
        status = STATUS_SUCCESS;
        information = (ULONG_PTR)relations;
      }
      break;
    case IRP_MN_START_DEVICE:
      set_location_path(child);
      status = STATUS_SUCCESS;
      break;
    case IRP_MN_QUERY_STOP_DEVICE:
    case IRP_MN_CANCEL_STOP_DEVICE:
    case IRP_MN_STOP_DEVICE:
    case IRP_MN_QUERY_REMOVE_DEVICE:
    case IRP_MN_CANCEL_REMOVE_DEVICE:
    case IRP_MN_SURPRISE_REMOVAL:
      status = STATUS_SUCCESS;
      break;
    case IRP_MN_REMOVE_DEVICE: {
      KIRQL irql;
      BOOLEAN gone;
      fail_pending(child);
      KeAcquireSpinLock(&child->bus->lock, &irql);
      /* present being false means vhid_unplug ran: the child is unlinked now, and its PDO is
         deleted once the IRP is completed. */
      gone = !child->present;
      if (gone) RemoveEntryList(&child->link);
      KeReleaseSpinLock(&child->bus->lock, irql);
      /* The IRP is completed here, before IoDeleteDevice, and the early return keeps the common
         completion below from touching it again. */
      vhid_complete(irp, STATUS_SUCCESS, 0);
      /* Still among the relations: the bus itself is going. */
      if (gone) IoDeleteDevice(child->pdo);
      return STATUS_SUCCESS;
    }
    default:
      break;
  }
  return vhid_complete(irp, status, information);
}

/* Queues a request for the program. */
static NTSTATUS to_program(struct vhid_child *child, IRP *irp, ULONG kind) {
  /* Gives the IRP a request ID from the bus counter and queues it on bus->unsent, where the
     program's NextRequest finds it. IRPs that vhid_dispatch_requests gathers in done are completed
     only after the lock is released. An absent child gets STATUS_DELETE_PENDING; a failed queue
     gets STATUS_CANCELLED. Otherwise the IRP stays pending until the program answers it. */
  struct vhid_bus *bus = child->bus;
  LIST_ENTRY done;
  KIRQL irql;
  BOOLEAN queued = FALSE, present;
  InitializeListHead(&done);
  KeAcquireSpinLock(&bus->lock, &irql);
  present = child->present;
  if (present) {
    set_irp_request(irp, child, kind, bus->next_request_id++);
    queued = vhid_queue_irp(&bus->unsent, irp);
    if (queued) vhid_dispatch_requests(bus, &done);
  }
  KeReleaseSpinLock(&bus->lock, irql);
  while (!IsListEmpty(&done)) {
    IRP *ready = CONTAINING_RECORD(RemoveHeadList(&done), IRP, Tail.Overlay.ListEntry);
    IoCompleteRequest(ready, IO_NO_INCREMENT);
  }
  if (!present) return vhid_complete(irp, STATUS_DELETE_PENDING, 0);
  if (!queued) vhid_complete(irp, STATUS_CANCELLED, 0);
  return STATUS_PENDING;
}

/* Copies one input report into a read of the class driver. */
static void fill_read(IRP *read, struct vhid_input *input) {
  IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(read);
  /* At most the read buffer's length is copied, so a shorter buffer truncates the report without
     an error. The taken time is stamped here. */
  ULONG length = min(input->length, stack->Parameters.DeviceIoControl.OutputBufferLength);
  input->times.taken = vhid_now();
  RtlCopyMemory(read->UserBuffer, input->data, length);
  read->IoStatus.Status = STATUS_SUCCESS;
  read->IoStatus.Information = length;
}

/* The input reports the class driver has put in every handle's queue: their
 * times go back to the program that sent them. */
static void complete_delivered(LIST_ENTRY *list) {
  /* One timestamp serves every report completed together. */
  const LONGLONG delivered = vhid_now();
  while (!IsListEmpty(list)) {
    IRP *irp = CONTAINING_RECORD(RemoveHeadList(list), IRP, Tail.Overlay.ListEntry);
    struct vhid_input *input = irp->AssociatedIrp.SystemBuffer;
    ULONG room = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
    input->times.delivered = delivered;
    /* The times go back only when the sender's output buffer holds a whole vhid_input; otherwise
       the IRP completes with no data. */
    vhid_complete(irp, STATUS_SUCCESS, room >= sizeof *input ? sizeof *input : 0);
  }
}

/* Completes the earlier delivered inputs first, because the class driver's next read means they
   are now in every handle's queue. Then a waiting input fills this read at once and moves to
   delivered; when none waits, the read is parked in child->reads for vhid_child_input. */
static NTSTATUS read_report(struct vhid_child *child, IRP *read) {
  struct vhid_bus *bus = child->bus;
  LIST_ENTRY delivered;
  IRP *input = NULL;
  KIRQL irql;
  BOOLEAN present, queued = TRUE;
  InitializeListHead(&delivered);
  KeAcquireSpinLock(&bus->lock, &irql);
  present = child->present;
  if (present) {
    /* The class driver is back for more: the reports it took are in every
     * handle's queue now. */
    while (!IsListEmpty(&child->delivered)) {
      IRP *done = vhid_take_irp(&child->delivered);
      if (done) InsertTailList(&delivered, &done->Tail.Overlay.ListEntry);
    }
    input = vhid_take_irp(&child->inputs);
    if (input) {
      fill_read(read, input->AssociatedIrp.SystemBuffer);
      /* An input that cannot be parked in delivered is completed right away with the others. */
      if (!vhid_queue_irp(&child->delivered, input))
        InsertTailList(&delivered, &input->Tail.Overlay.ListEntry);
    } else {
      queued = vhid_queue_irp(&child->reads, read);
    }
  }
  KeReleaseSpinLock(&bus->lock, irql);
  complete_delivered(&delivered);
  if (!present) return vhid_complete(read, STATUS_DELETE_PENDING, 0);
  if (input) {
    /* The status is read before IoCompleteRequest, after which the IRP must not be touched. */
    NTSTATUS status = read->IoStatus.Status;
    IoCompleteRequest(read, IO_NO_INCREMENT);
    return status;
  }
  if (!queued) vhid_complete(read, STATUS_CANCELLED, 0);
  return STATUS_PENDING;
}

/* Sleeps until not_before first, so the received time comes after the hold. A parked read takes
   the report at once and the input IRP waits in delivered; otherwise it waits in inputs for the
   next read. Either way it stays pending until complete_delivered or fail_pending completes it.
   Kind 0 and id 0 tag the IRP with its child only, which fail_pending's match needs. */
NTSTATUS vhid_child_input(struct vhid_child *child, IRP *irp) {
  struct vhid_bus *bus = child->bus;
  struct vhid_input *input = irp->AssociatedIrp.SystemBuffer;
  IRP *read;
  KIRQL irql;
  BOOLEAN queued;
  vhid_hold_until(input->not_before);
  input->times.received = vhid_now();
  set_irp_request(irp, child, 0, 0);
  KeAcquireSpinLock(&bus->lock, &irql);
  read = vhid_take_irp(&child->reads);
  if (read) fill_read(read, input);
  queued = vhid_queue_irp(read ? &child->delivered : &child->inputs, irp);
  KeReleaseSpinLock(&bus->lock, irql);
  if (read) IoCompleteRequest(read, IO_NO_INCREMENT);
  if (!queued) vhid_complete(irp, STATUS_CANCELLED, 0);
  return STATUS_PENDING;
}

/* While the bus holds attributes (HoldAttributes on the control handle) and the child is present,
   the request goes to the program as VHID_ATTRIBUTES_HELD and stays pending; otherwise it
   completes at once with success. */
static NTSTATUS attributes_gate(struct vhid_child *child, IRP *irp) {
  BOOLEAN hold;
  KIRQL irql;
  KeAcquireSpinLock(&child->bus->lock, &irql);
  hold = child->bus->holding_attributes && child->present;
  KeReleaseSpinLock(&child->bus->lock, irql);
  if (!hold) return vhid_complete(irp, STATUS_SUCCESS, 0);
  return to_program(child, irp, VHID_ATTRIBUTES_HELD);
}

static NTSTATUS get_string(struct vhid_child *child, IRP *irp) {
  IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(irp);
  /* The string id is in the low 16 bits of Type3InputBuffer. */
  ULONG id = (ULONG)(ULONG_PTR)stack->Parameters.DeviceIoControl.Type3InputBuffer & 0xFFFF;
  ULONG room = stack->Parameters.DeviceIoControl.OutputBufferLength;
  const WCHAR *text;
  ULONG size = 0;
  /* Each name answers to both numbering schemes. */
  if (id == STRING_ID_MANUFACTURER || id == HID_STRING_ID_IMANUFACTURER)
    text = child->identity.manufacturer;
  else if (id == STRING_ID_PRODUCT || id == HID_STRING_ID_IPRODUCT)
    text = child->identity.product;
  else
    return vhid_complete(irp, STATUS_NOT_SUPPORTED, 0);
  while (text[size / sizeof(WCHAR)]) size += sizeof(WCHAR);
  size += sizeof(WCHAR);
  if (room < size) return vhid_complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
  RtlCopyMemory(irp->UserBuffer, text, size);
  return vhid_complete(irp, STATUS_SUCCESS, size);
}

NTSTATUS vhid_child_request(struct vhid_child *child, IRP *irp) {
  IO_STACK_LOCATION *stack = IoGetCurrentIrpStackLocation(irp);
  ULONG room = stack->Parameters.DeviceIoControl.OutputBufferLength;
  ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;

  /* Indexed strings arrive as IRP_MJ_DEVICE_CONTROL rather than the internal kind; with at least a
     ULONG of input, they go to the program. */
  if (stack->MajorFunction == IRP_MJ_DEVICE_CONTROL && code == IOCTL_HID_GET_INDEXED_STRING) {
    if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(ULONG) ||
        !irp->AssociatedIrp.SystemBuffer)
      return vhid_complete(irp, STATUS_INVALID_PARAMETER, 0);
    return to_program(child, irp, VHID_INDEXED_STRING);
  }
  if (stack->MajorFunction != IRP_MJ_INTERNAL_DEVICE_CONTROL)
    return vhid_complete(irp, irp->IoStatus.Status, irp->IoStatus.Information);

  switch (code) {
    case IOCTL_HID_GET_DEVICE_DESCRIPTOR: {
      /* The report descriptor is built into scratch only to learn its length. */
      UCHAR scratch[64];
      HID_DESCRIPTOR descriptor;
      if (room < sizeof descriptor) return vhid_complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      RtlZeroMemory(&descriptor, sizeof descriptor);
      descriptor.bLength = sizeof descriptor;
      descriptor.bDescriptorType = 0x21;
      descriptor.bcdHID = 0x0111;
      descriptor.bNumDescriptors = 1;
      descriptor.DescriptorList[0].bReportType = 0x22;
      descriptor.DescriptorList[0].wReportLength =
          (USHORT)report_descriptor(&child->identity, scratch);
      RtlCopyMemory(irp->UserBuffer, &descriptor, sizeof descriptor);
      return vhid_complete(irp, STATUS_SUCCESS, sizeof descriptor);
    }
    case IOCTL_HID_GET_REPORT_DESCRIPTOR: {
      UCHAR descriptor[64];
      ULONG length = report_descriptor(&child->identity, descriptor);
      if (room < length) return vhid_complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      RtlCopyMemory(irp->UserBuffer, descriptor, length);
      return vhid_complete(irp, STATUS_SUCCESS, length);
    }
    case IOCTL_HID_GET_DEVICE_ATTRIBUTES: {
      HID_DEVICE_ATTRIBUTES attributes;
      if (room < sizeof attributes) return vhid_complete(irp, STATUS_BUFFER_TOO_SMALL, 0);
      RtlZeroMemory(&attributes, sizeof attributes);
      attributes.Size = sizeof attributes;
      attributes.VendorID = child->identity.vendor_id;
      attributes.ProductID = child->identity.product_id;
      attributes.VersionNumber = child->identity.version;
      RtlCopyMemory(irp->UserBuffer, &attributes, sizeof attributes);
      return vhid_complete(irp, STATUS_SUCCESS, sizeof attributes);
    }
    case IOCTL_HID_GET_STRING:
      return get_string(child, irp);
    case IOCTL_HID_READ_REPORT:
      return read_report(child, irp);
    case IOCTL_HID_WRITE_REPORT:
      if (!irp->UserBuffer) return vhid_complete(irp, STATUS_INVALID_PARAMETER, 0);
      /* A write with no buffer is rejected; any other stays pending until the program answers it. */
      return to_program(child, irp, VHID_OUTPUT_REPORT);
    case IOCTL_HID_ACTIVATE_DEVICE:
    case IOCTL_HID_DEACTIVATE_DEVICE:
      return vhid_complete(irp, STATUS_SUCCESS, 0);
    case IOCTL_VHID_ATTRIBUTES_GATE:
      return attributes_gate(child, irp);
    default:
      DbgPrint("vhidbus: device %lu: request 0x%lx not supported\n", child->serial, code);
      return vhid_complete(irp, STATUS_NOT_SUPPORTED, 0);
  }
}
