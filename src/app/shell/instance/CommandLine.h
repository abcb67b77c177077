#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vorlith {

// What the program was asked on its command line. Arguments stay bytes: a file's name need
// not be UTF-8.
//   vorlith                start the tray program; when it runs already, open its menu
//   vorlith --pin FILE…    pin the files (everything after --pin is a file)
//   vorlith --help | -h    print the usage
struct CommandLine {
    enum class Kind { tray, pin, help, unknownOption };

    Kind kind = Kind::tray;
    QList<QByteArray> files;  // pin: as given
    QByteArray unknown;       // unknownOption: the argument not understood

    [[nodiscard]] static CommandLine parse(int argc, const char* const* argv);

    static QString usage();
    // The line for stderr (exit code 2).
    [[nodiscard]] static QString unknownOptionMessage(const QByteArray& argument);
};

} // namespace vorlith
