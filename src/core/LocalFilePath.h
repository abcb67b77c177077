#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace vorlith {

// A local file's path as the kernel takes it: bytes, not text. A name need not be UTF-8 (an old
// archive's GBK names are not), and QString cannot carry such a name there and back: Qt turns
// every invalid byte into U+FFFD, which names another file or none. file: URLs carry the bytes
// percent-encoded, so a URL is the form such a path travels in.
namespace localFilePath {

// The path a file: URL names on this machine (no host, or "localhost"); absent when the URL
// names no local file, the path is not absolute, or it holds a NUL byte (the kernel would read
// it only up to the NUL, which names another file).
[[nodiscard]] std::optional<QByteArray> of(const QUrl& url);
// The file: URL of an absolute path given as bytes.
[[nodiscard]] QUrl urlOf(const QByteArray& path);
// `path` with "." and ".." steps and doubled slashes taken out, byte for byte.
[[nodiscard]] QByteArray cleaned(const QByteArray& path);
// `path` with "." steps and doubled slashes taken out and its ".." steps kept, byte for byte:
// the kernel takes "lnk/.." through the link's target, so only it knows which folder that is.
// The result names the file the path names.
[[nodiscard]] QByteArray withoutDotSteps(const QByteArray& path);

} // namespace localFilePath

} // namespace vorlith
