/* The thin HID minidriver over the virtual bus's devices: the HID class
 * driver sends its minidriver requests here and they go straight to the bus
 * device beneath, which answers them.
 *
 * Two requests reach the HID interface's own device, which the class driver
 * creates with this driver object, and are seen here first:
 *   - IOCTL_HID_GET_INDEXED_STRING, which Wine 8's class driver refuses
 *     itself; it goes to the bus device, which asks the program.
 *   - IOCTL_HID_GET_COLLECTION_INFORMATION (HidD_GetAttributes) of another
 *     process, which the bus may hold for a while (IOCTL_VHID_ATTRIBUTES_GATE)
 *     before the class driver answers it.
 * Telling a HID interface's device from others relies on Wine 8's private
 * layout: the first pointer of the class driver's extension of that device
 * is its parent, one of the devices AddDevice has seen. */
#define VHID_KERNEL_MODE
#include "sim/vhid/driver/hid_minidriver_declarations.h"
#include "sim/vhid/driver/virtual_hid_interface.h"

#define MAX_DEVICES 64

static DRIVER_DISPATCH *class_device_control;
static DEVICE_OBJECT *devices[MAX_DEVICES]; /* the FDOs AddDevice has seen */
static KSPIN_LOCK devices_lock;

static DEVICE_OBJECT *physical_device(DEVICE_OBJECT *fdo) {
  return ((HID_DEVICE_EXTENSION *)fdo->DeviceExtension)->PhysicalDeviceObject;
}

/* The FDO whose HID interface `device` is; null for any other device. */
static DEVICE_OBJECT *parent_fdo(DEVICE_OBJECT *device) {
  DEVICE_OBJECT *parent, *found = NULL;
  KIRQL irql;
  int i;
  if (!device->DeviceExtension) return NULL;
  parent = *(DEVICE_OBJECT **)device->DeviceExtension;
  KeAcquireSpinLock(&devices_lock, &irql);
  for (i = 0; i < MAX_DEVICES; ++i) {
    if (devices[i] == device) break; /* an FDO itself */
    if (devices[i] && devices[i] == parent) {
      found = parent;
      break;
    }
  }
  KeReleaseSpinLock(&devices_lock, irql);
  return found;
}

struct gated_request {
  DEVICE_OBJECT *hid_device;
  IRP *request;
};

static NTSTATUS NTAPI gate_opened(DEVICE_OBJECT *device, IRP *gate, void *context) {
  struct gated_request gated = *(struct gated_request *)context;
  (void)device;
  ExFreePool(context);
  IoFreeIrp(gate);
  class_device_control(gated.hid_device, gated.request);
  return STATUS_MORE_PROCESSING_REQUIRED;
}

/* Lets the class driver answer the attributes request once the bus device
 * opens the gate. */
static NTSTATUS through_gate(DEVICE_OBJECT *hid_device, DEVICE_OBJECT *fdo, IRP *request) {
  DEVICE_OBJECT *pdo = physical_device(fdo);
  IRP *gate = IoAllocateIrp(pdo->StackSize, FALSE);
  struct gated_request *gated = ExAllocatePoolWithTag(NonPagedPool, sizeof *gated, 0x64696856);
  IO_STACK_LOCATION *next;
  if (!gate || !gated) {
    if (gate) IoFreeIrp(gate);
    if (gated) ExFreePool(gated);
    return class_device_control(hid_device, request);
  }
  gated->hid_device = hid_device;
  gated->request = request;
  next = IoGetNextIrpStackLocation(gate);
  next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
  next->Parameters.DeviceIoControl.IoControlCode = IOCTL_VHID_ATTRIBUTES_GATE;
  IoSetCompletionRoutine(gate, gate_opened, gated, TRUE, TRUE, TRUE);
  IoMarkIrpPending(request);
  IoCallDriver(pdo, gate);
  return STATUS_PENDING;
}

/* Requests the device host makes itself are never held: Wine's raw-input
 * support, inside the host, reads the attributes of a device that sends
 * input, and holding that would stop the host's input processing. Under
 * Wine the current process ID in a dispatch routine is the requestor's,
 * while the client ID in the thread's own TEB is the host's. */
static BOOLEAN from_device_host(void) {
  const CLIENT_ID *own;
  ULONG_PTR teb;
  __asm__("movq %%gs:0x30, %0" : "=r"(teb)); /* the TEB's own address */
  own = (const CLIENT_ID *)(teb + 0x40);
  return PsGetCurrentProcessId() == own->UniqueProcess;
}

static NTSTATUS NTAPI device_control(DEVICE_OBJECT *device, IRP *irp) {
  DEVICE_OBJECT *fdo = parent_fdo(device);
  if (fdo) {
    switch (IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode) {
      case IOCTL_HID_GET_INDEXED_STRING:
        IoSkipCurrentIrpStackLocation(irp);
        return IoCallDriver(physical_device(fdo), irp);
      case IOCTL_HID_GET_COLLECTION_INFORMATION:
        if (from_device_host()) break;
        return through_gate(device, fdo, irp);
      default:
        break;
    }
  }
  return class_device_control(device, irp);
}

static NTSTATUS NTAPI pass_down(DEVICE_OBJECT *fdo, IRP *irp) {
  IoSkipCurrentIrpStackLocation(irp);
  return IoCallDriver(((HID_DEVICE_EXTENSION *)fdo->DeviceExtension)->NextDeviceObject, irp);
}

static NTSTATUS NTAPI power(DEVICE_OBJECT *fdo, IRP *irp) {
  PoStartNextPowerIrp(irp);
  IoSkipCurrentIrpStackLocation(irp);
  return PoCallDriver(((HID_DEVICE_EXTENSION *)fdo->DeviceExtension)->NextDeviceObject, irp);
}

static void forget(DEVICE_OBJECT *fdo) {
  KIRQL irql;
  int i;
  KeAcquireSpinLock(&devices_lock, &irql);
  for (i = 0; i < MAX_DEVICES; ++i)
    if (devices[i] == fdo) devices[i] = NULL;
  KeReleaseSpinLock(&devices_lock, irql);
}

static NTSTATUS NTAPI pnp(DEVICE_OBJECT *fdo, IRP *irp) {
  if (IoGetCurrentIrpStackLocation(irp)->MinorFunction == IRP_MN_REMOVE_DEVICE) forget(fdo);
  return pass_down(fdo, irp);
}

static NTSTATUS NTAPI add_device(DRIVER_OBJECT *driver, DEVICE_OBJECT *fdo) {
  KIRQL irql;
  int i;
  (void)driver;
  KeAcquireSpinLock(&devices_lock, &irql);
  for (i = 0; i < MAX_DEVICES && devices[i]; ++i) continue;
  if (i < MAX_DEVICES) devices[i] = fdo;
  KeReleaseSpinLock(&devices_lock, irql);
  if (i == MAX_DEVICES)
    DbgPrint("vhidmini: more than %d devices; indexed strings unanswered\n", MAX_DEVICES);
  fdo->Flags &= ~DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

static void NTAPI unload(DRIVER_OBJECT *driver) { (void)driver; }

NTSTATUS NTAPI DriverEntry(DRIVER_OBJECT *driver, UNICODE_STRING *registry_path) {
  HID_MINIDRIVER_REGISTRATION registration;
  NTSTATUS status;
  KeInitializeSpinLock(&devices_lock);
  driver->MajorFunction[IRP_MJ_PNP] = pnp;
  driver->MajorFunction[IRP_MJ_POWER] = power;
  driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = pass_down;
  driver->DriverExtension->AddDevice = add_device;
  driver->DriverUnload = unload;

  RtlZeroMemory(&registration, sizeof registration);
  registration.Revision = HID_REVISION;
  registration.DriverObject = driver;
  registration.RegistryPath = registry_path;
  status = HidRegisterMinidriver(&registration);
  if (!NT_SUCCESS(status)) return status;
  /* The class driver has set its own handlers; requests for the HID
   * interface pass through this one first. */
  class_device_control = driver->MajorFunction[IRP_MJ_DEVICE_CONTROL];
  driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = device_control;
  return STATUS_SUCCESS;
}
