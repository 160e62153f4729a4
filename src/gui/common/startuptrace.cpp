/*
 * Writes timestamped start-up marks through the startup logging category when tracing is on. An
 * event filter on the game list removes itself at the first paint and defers the "painted" mark to
 * the next event loop turn. When asked to, it then keeps requesting a quit until the main loop
 * ends the program.
 */
#include "gui/common/startuptrace.h"

#include "catalog/logging.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <utility>

namespace vgc::startup {

namespace {

class FirstPaint : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // Removed at once, so later paints never mark again.
            watched->removeEventFilter(this);
            // After the paint itself has been handled.
            QTimer::singleShot(0, this, [this] {
                mark("painted");
                if (qgetenv("VGC_STARTUP_TRACE") == "quit") {
                    // Closed as a user closes it, so the quit is timed too. Asked again until the
                    // main event loop runs: a quit before it starts is lost.
                    auto *again = new QTimer(QCoreApplication::instance());
                    QObject::connect(again, &QTimer::timeout, QCoreApplication::instance(), [] {
                        static bool marked = false;
                        // The timer retries every 10 ms until the quit takes, but "quitting" is
                        // written only on the first try.
                        if (!std::exchange(marked, true))
                            mark("quitting");
                        QApplication::closeAllWindows();
                        QCoreApplication::quit();
                    });
                    again->start(10);
                }
                deleteLater();
            });
        }
        return false;
    }
};

} // namespace

bool traced()
{
    // Evaluated once: the environment variable can switch the category on, and the category's
    // state decides from then on.
    static const bool on = [] {
        QString unknown;
        if (!qEnvironmentVariableIsEmpty("VGC_STARTUP_TRACE"))
            EnableLogCategories({QStringLiteral("startup")}, unknown);
        return lcStartup().isInfoEnabled();
    }();
    return on;
}

void mark(const char *step)
{
    if (!traced())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and nanoseconds become one nanosecond count: 2 s and 500 ns give 2000000500.
    qCInfo(lcStartup, "%s %lld", step, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
}

void watchFirstPaint(QWidget *list)
{
    if (traced())
        list->installEventFilter(new FirstPaint(list));
}

} // namespace vgc::startup
