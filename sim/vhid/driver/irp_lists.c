/* Cancel-safe lists of pending IRPs. */
#include "sim/vhid/driver/bus_driver.h"

/* Cancel routine for a queued IRP. It is entered holding the cancel spin lock, which it drops
   before taking the bus lock that guards the lists. A child device's extension is a vhid_child, so
   the lock used is its bus's. */
static void cancel_queued(DEVICE_OBJECT *device, IRP *irp) {
  struct vhid_bus *bus = device->DeviceExtension;
  KIRQL irql;
  if (bus->kind == VHID_CHILD) bus = ((struct vhid_child *)device->DeviceExtension)->bus;
  IoReleaseCancelSpinLock(irp->CancelIrql);
  KeAcquireSpinLock(&bus->lock, &irql);
  /* One taken off its list meanwhile points to itself: harmless. */
  RemoveEntryList(&irp->Tail.Overlay.ListEntry);
  KeReleaseSpinLock(&bus->lock, irql);
  vhid_complete(irp, STATUS_CANCELLED, 0);
}

/* Returns FALSE when the IRP was cancelled before its routine was set. It is then unlinked and
   marked pending but not completed, so the caller must complete it. */
BOOLEAN vhid_queue_irp(LIST_ENTRY *list, IRP *irp) {
  IoMarkIrpPending(irp);
  InsertTailList(list, &irp->Tail.Overlay.ListEntry);
  IoSetCancelRoutine(irp, cancel_queued);
  if (irp->Cancel && IoSetCancelRoutine(irp, NULL)) {
    /* Cancelled before the routine was set, which therefore never runs. */
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    return FALSE;
  }
  return TRUE;
}

/* The entry is left pointing to itself, so a later RemoveEntryList in cancel_queued changes
   nothing. Returns TRUE only when the caller now owns the IRP. */
BOOLEAN vhid_take_this(IRP *irp) {
  RemoveEntryList(&irp->Tail.Overlay.ListEntry);
  InitializeListHead(&irp->Tail.Overlay.ListEntry);
  /* Null: its cancel routine is on its way and completes it. */
  return IoSetCancelRoutine(irp, NULL) != NULL;
}

/* Takes from the head until it gets an IRP it owns. An IRP whose cancel is under way is still
   unlinked and is left to its routine. Returns NULL once the list is empty. */
IRP *vhid_take_irp(LIST_ENTRY *list) {
  while (!IsListEmpty(list)) {
    IRP *irp = CONTAINING_RECORD(list->Flink, IRP, Tail.Overlay.ListEntry);
    if (vhid_take_this(irp)) return irp;
  }
  return NULL;
}

IRP *vhid_take_first_matching(LIST_ENTRY *list, BOOLEAN (*matches)(IRP *, void *), void *context) {
  LIST_ENTRY *entry = list->Flink;
  while (entry != list) {
    IRP *irp = CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
    /* Advance before taking: taking the IRP rewires its entry. */
    entry = entry->Flink;
    if (matches(irp, context) && vhid_take_this(irp)) return irp;
  }
  return NULL;
}

void vhid_take_matching(LIST_ENTRY *from, LIST_ENTRY *to, BOOLEAN (*matches)(IRP *, void *),
                        void *context) {
  LIST_ENTRY *entry = from->Flink;
  while (entry != from) {
    IRP *irp = CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry);
    entry = entry->Flink;
    /* Each matching IRP it owns is appended to `to` in list order. */
    if (matches(irp, context) && vhid_take_this(irp))
      InsertTailList(to, &irp->Tail.Overlay.ListEntry);
  }
}

/* Completes with Information 0. The IRPs must already be owned, as vhid_take_matching leaves them. */
void vhid_complete_all(LIST_ENTRY *list, NTSTATUS status) {
  while (!IsListEmpty(list)) {
    LIST_ENTRY *entry = RemoveHeadList(list);
    vhid_complete(CONTAINING_RECORD(entry, IRP, Tail.Overlay.ListEntry), status, 0);
  }
}

/* Returns `status`, so a dispatch routine can return this call directly. */
NTSTATUS vhid_complete(IRP *irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}
