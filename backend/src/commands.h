#pragma once

#include <QString>
#include <optional>
#include <variant>

namespace tessaly {
class CommandBridge;
}

// The backend's file commands: thin synchronous wrappers around the operating
// system's calls. Failures are the system's own error texts.
namespace tessaly::backend::commands {

// Creates the folder and every missing parent (mode 0777 before the umask).
std::optional<QString> ensure_dir(const QString& path);
// Creates the folder (its parents as ensure_dir) readable by its owner only
// (mode 0700); an existing one must be a real folder of this user and loses
// any group or other permissions. Fails with the system's text otherwise.
std::optional<QString> ensure_private_dir(const QString& path);
// Creates one folder only if nothing of that name exists (a dangling link
// counts as existing): true when created, false when the name is taken, the
// system's text on any other failure. Two processes never both get true.
std::variant<bool, QString> create_new_dir(const QString& path);
// True when the path's metadata can be read, following symbolic links.
bool path_exists(const QString& path);
// The canonical absolute path when it names a folder, else nothing.
std::optional<QString> resolve_directory_path(const QString& path);
// Creates or truncates the file and writes the text as UTF-8.
std::optional<QString> write_text_file(const QString& path, const QString& contents);

// Registers ensure_dir, ensure_private_dir, create_new_dir, path_exists, resolve_directory_path and
// write_text_file.
void register_commands(CommandBridge& bridge);

} // namespace tessaly::backend::commands

namespace tessaly::backend {
struct AppCliState;

// Every command that needs no window: file commands, the FFmpeg override and
// metadata. The application and the CLI both call this.
void register_backend_commands(CommandBridge& bridge, const AppCliState& state);

} // namespace tessaly::backend
