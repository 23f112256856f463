#include "ui/views/bootstrap.h"

#include "core/command_bridge.h"
#include "core/failure.h"
#include "core/log.h"
#include "ui/views/main_window.h"

namespace tessaly::ui {

QCoro::Task<void> bootstrap(MainWindow& window, CommandBridge& bridge) {
    logging::info(QStringLiteral("app version: %1").arg(QStringLiteral(TESSALY_VERSION)));
    QString source = QStringLiteral("internal");
    try {
        const QJsonValue overrides =
            co_await bridge.invoke(QStringLiteral("get_external_binary_overrides"), QJsonObject{});
        if (!overrides.toObject().value(QStringLiteral("ffmpegPath")).toString().trimmed().isEmpty())
            source = QStringLiteral("external");
    } catch (const Failure&) {
    }
    logging::info(QStringLiteral("ffmpeg binary: %1").arg(source));
    window.renderFrame();
    try {
        co_await bridge.invoke(QStringLiteral("show_main_window"), QJsonObject{});
    } catch (const Failure& failure) {
        logging::error(QStringLiteral("Failed to show main window.") + QStringLiteral(" ") +
                       failure.message());
    }
}

} // namespace tessaly::ui
