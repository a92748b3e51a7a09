/* The virtual HID bus's control interface: how the simulated-adapter program
 * plugs virtual HID devices into the bus, serves their requests and sends
 * their input reports. Shared by the bus driver, the minidriver and the
 * user-mode programs; plain C.
 *
 * Every control request is a buffered DeviceIoControl on the bus's control
 * interface (VHID_CONTROL_INTERFACE). A device lives as long as the handle
 * that plugged it: closing that handle (or ending the program) unplugs it. */
#pragma once

#ifdef VHID_KERNEL_MODE
#include <ntddk.h>
#else
#include <windows.h>
#include <winioctl.h>
#endif
#include <initguid.h>

/* {8C6B0F38-5E2A-4F51-9A4D-2B7E1C0D4A61} */
DEFINE_GUID(VHID_CONTROL_INTERFACE, 0x8c6b0f38, 0x5e2a, 0x4f51, 0x9a, 0x4d, 0x2b, 0x7e, 0x1c, 0x0d,
            0x4a, 0x61);

#define VHID_CONTROL_CODE(n) \
  CTL_CODE(FILE_DEVICE_UNKNOWN, 0x900 + (n), METHOD_BUFFERED, FILE_ANY_ACCESS)

/* in: struct vhid_plug; out: ULONG, the new device's serial number (its
 * instance ID, so every plugged device gets a path of its own). */
#define IOCTL_VHID_PLUG VHID_CONTROL_CODE(0)
/* in: ULONG serial. Pending requests of the device fail. */
#define IOCTL_VHID_UNPLUG VHID_CONTROL_CODE(1)
/* in (optional): ULONG, the port whose devices the caller serves (none or
 * 0: any); out: struct vhid_request. Pends until such a device has a
 * request, so that programs serving adapters on different ports share the
 * bus. */
#define IOCTL_VHID_NEXT_REQUEST VHID_CONTROL_CODE(2)
/* in: struct vhid_answer, for a request that waits for one; out (if room):
 * LONGLONG, the performance count at which the bus completed the request. */
#define IOCTL_VHID_ANSWER VHID_CONTROL_CODE(3)
/* in: struct vhid_input; out: the same, its times filled in. Completes once
 * the HID class driver has taken the report and come back for the next
 * one, so the report has reached the queue of every handle open at that
 * time. */
#define IOCTL_VHID_INPUT_REPORT VHID_CONTROL_CODE(4)
/* in: ULONG, 1 to hold every HID-attributes request from now on (each held
 * one is told as a VHID_ATTRIBUTES_HELD request), 0 to let the held ones go
 * on and stop holding. */
#define IOCTL_VHID_HOLD_ATTRIBUTES VHID_CONTROL_CODE(5)

/* From the minidriver to a device: a HID-attributes request is about to be
 * answered. Completes at once, or when the hold ends. */
#define IOCTL_VHID_ATTRIBUTES_GATE VHID_CONTROL_CODE(16)

#define VHID_MAX_REPORT 512
#define VHID_MAX_STRING 128 /* characters, the terminating zero included */

struct vhid_plug {
  USHORT vendor_id;
  USHORT product_id;
  USHORT version;
  /* Report lengths without the report-ID byte (the device has no report IDs). */
  USHORT input_length;
  USHORT output_length;
  WCHAR manufacturer[VHID_MAX_STRING];
  WCHAR product[VHID_MAX_STRING];
  /* Where it is plugged in (1 and up): its location path is
   * VHIDBUS(0)#PORT(<port>), the same across replugs, as a USB port's is. */
  USHORT port;
};

enum vhid_request_kind {
  VHID_OUTPUT_REPORT = 1,   /* data: the report without its ID byte */
  VHID_INDEXED_STRING = 2,  /* index, length: the caller's buffer length */
  VHID_ATTRIBUTES_HELD = 3, /* no answer: ends with the hold */
};

struct vhid_request {
  ULONG id;
  ULONG serial;
  ULONG kind;
  ULONG index;
  ULONG length;
  UCHAR data[VHID_MAX_REPORT];
  /* Performance counts: the request reached the bus; the bus handed it to
   * the program (completed its IOCTL_VHID_NEXT_REQUEST). */
  LONGLONG queued;
  LONGLONG handed;
};

/* A paced device hands the bus an answer or an input report a little ahead
 * of its moment (a performance count; 0: none): the bus holds it until
 * then, so that it goes on at that moment and not when the program's own
 * call reaches the bus. Held at most VHID_LONGEST_HOLD_US. */
#define VHID_LONGEST_HOLD_US 2000

struct vhid_answer {
  LONGLONG not_before;
  ULONG id;
  LONG status; /* an NTSTATUS: 0 succeeds */
  ULONG length;
  UCHAR data[VHID_MAX_REPORT];
};

/* The times of a report's way through the stack, as the system's
 * performance counter had them: the bus got it, a read of the HID class
 * driver took it, the class driver came back for the next report (it has
 * put this one in every handle's queue). Set by the bus. */
struct vhid_input_times {
  LONGLONG received;
  LONGLONG taken;
  LONGLONG delivered;
};

struct vhid_input {
  LONGLONG not_before;
  ULONG serial;
  ULONG length; /* without the report-ID byte */
  UCHAR data[VHID_MAX_REPORT];
  struct vhid_input_times times;
};
