#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace vorlith {

// The local socket through which a later start of the program hands its request to the
// running instance: one per user and X display, one JSON object per line each way.
//
// Request: {"request": "<kind>", ...}; the pin request adds "files": [entries], each a file:
// URI (which carries any name's bytes) or an absolute path; the menu request has nothing more.
// Reply:   {"accepted": true} or {"accepted": false, "message": "<sentence>"}. Every refusal
// says why. A request the program takes but carries out only later (it waits for the answer to
// an alert, or for what was asked before it) is answered {"accepted": true, "held": true,
// "message": "<why it waits>"} at once, and with a second reply, one of the two above, once it
// has been carried out or refused; a program that ends before then closes the connection with
// no second reply. A start that reads only the first reply takes it as accepted.
namespace InstanceChannel {

constexpr qint64 maxRequestBytes = 1024 * 1024;
constexpr qsizetype maxEntries = 10'000;
constexpr std::chrono::milliseconds requestDeadline{2000};
constexpr std::chrono::milliseconds clientWait{5000};

inline const QString pinRequest = QStringLiteral("pin");
// A start of the program without arguments while an instance runs: open its menu at the pointer.
inline const QString menuRequest = QStringLiteral("menu");

// Which X server and display a DISPLAY value names, however it is spelt: ":1" for the local
// server's display 1 (":1", ":1.0", "unix:1", "unix/:1"), "host:1" for another host's (the
// protocol and the screen number left out). A value the X library would not read is kept as it is.
[[nodiscard]] QString displayIdentity(const QString& display);
// For a display reached over TCP on this machine ("localhost:1", "127.0.0.1:1", "<this host>:1"):
// the local server's display of that number (":1"), which may be the same server. Absent for
// a local display and for another host's. Whether it is the same server only that server can
// tell (an ssh forward listens on localhost too).
[[nodiscard]] std::optional<QString> localNameOf(const QString& display);
// The socket's file name for an X display: "vorlith-<display>.socket", named for its identity,
// so every spelling of one display meets one socket: the local server's display by its local
// name, however it is reached (":1", "unix:1", "localhost:1", "127.0.0.1:1" are one), another
// host's by its host and number.
[[nodiscard]] QString socketName(const QString& display);

[[nodiscard]] QByteArray encode(const QJsonObject& message);
// One line's object; absent when it is not a JSON object.
[[nodiscard]] std::optional<QJsonObject> decode(const QByteArray& line);

[[nodiscard]] QJsonObject pinRequestOf(const QStringList& files);
[[nodiscard]] QJsonObject menuRequestOf();

// The entries of a pin request, or the sentence that refuses it.
struct PinFiles {
    QStringList entries;
    std::optional<QString> refusal; // "files" is no list of strings, or holds more than maxEntries
};
[[nodiscard]] PinFiles pinFiles(const QJsonObject& request);

[[nodiscard]] QJsonObject accepted();
[[nodiscard]] QJsonObject refused(const QString& message);
// Taken, and answered again once carried out; `message` tells the start's user why it waits.
[[nodiscard]] QJsonObject held(const QString& message);
[[nodiscard]] bool isHeld(const QJsonObject& reply);

QString malformedMessage();   // "Vorlith 无法识别这个请求。"
QString unknownKindMessage(); // an older instance that does not know the request
QString tooManyFilesMessage(); // "一次置顶的文件过多，请分批置顶。"

// The user id of the process at the other end of a connected local socket.
[[nodiscard]] std::optional<uint> peerUid(qintptr socketDescriptor);

} // namespace InstanceChannel

} // namespace vorlith
