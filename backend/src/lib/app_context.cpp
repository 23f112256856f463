/*
 * Builds the application context from the embedded resource tree, and runs a function on a joined
 * thread with an 8 MiB stack, reporting back whether it threw.
 */
#include "backend/src/lib/app_context.h"

#include <QDirIterator>
#include <pthread.h>

namespace tessaly::backend {

AppContext build_app_context() {
    AppContext context;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        context.assets.append(it.next());
    // Sorted so that the asset list does not depend on iteration order.
    context.assets.sort();
    return context;
}

namespace {
struct ThreadJob {
    // Points to the caller's function, which outlives the thread because the caller joins before
    // returning.
    const std::function<void()>* build;
    bool failed = false;
};

void* thread_main(void* raw) {
    auto* job = static_cast<ThreadJob*>(raw);
    try {
        (*job->build)();
    } catch (...) {
        // No exception leaves the thread; any exception only sets this flag.
        job->failed = true;
    }
    return nullptr;
}
} // namespace

bool run_on_large_stack(const std::function<void()>& build, bool& failed) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    ThreadJob job{&build};
    pthread_t thread;
    const bool created = pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024) == 0 &&
                         pthread_create(&thread, &attributes, &thread_main, &job) == 0;
    pthread_attr_destroy(&attributes);
    // On failure `failed` is left untouched; the attributes are destroyed on both paths.
    if (!created)
        return false;
    pthread_join(thread, nullptr);
    failed = job.failed;
    return true;
}

} // namespace tessaly::backend
