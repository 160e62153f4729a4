#pragma once

class QWidget;

namespace vgc {

// Times the steps of a start when the logging category vgc.startup is on (--log startup, or the
// environment variable VGC_STARTUP_TRACE): each step is written to stderr as
// "vgc.startup: <step> <monotonic clock in ns>", so a benchmark that starts the program can split
// the time from its own clock. With VGC_STARTUP_TRACE=quit the program ends once the game list
// has been painted.
namespace startup {
bool traced();
void mark(const char *step);
// Marks "painted" after the next paint of `list` (and quits when asked to).
void watchFirstPaint(QWidget *list);
} // namespace startup

} // namespace vgc
