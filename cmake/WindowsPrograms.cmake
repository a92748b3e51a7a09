# What both Windows programs (Quillon.exe and quillon-cli.exe) are built
# with, so that they stay small and carry the same PE header.

# Optimised for size, each function and datum in a section of its own so
# that the linker can drop the unused ones.
set(QUILLON_WINDOWS_COMPILE_OPTIONS -Os -ffunction-sections -fdata-sections)

set(QUILLON_WINDOWS_LINK_OPTIONS
    # Unused sections dropped, symbols stripped.
    -s -Wl,--gc-sections
    # No time stamp in the PE header, so that two builds of one commit are
    # the same file.
    -Wl,--no-insert-timestamp
    # The programs import CancelIoEx, so they need Windows Vista (6.0) or
    # later; the headers say so, and older Windows refuses to start them.
    -Wl,--major-subsystem-version,6 -Wl,--minor-subsystem-version,0
    -Wl,--major-os-version,6 -Wl,--minor-os-version,0)
