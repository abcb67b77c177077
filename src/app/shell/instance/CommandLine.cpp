/*
 * Reads only the first argument to choose the kind of request, and supplies the usage text and the
 * sentence about an argument it does not understand.
 */
#include "app/shell/instance/CommandLine.h"

namespace vorlith {

CommandLine CommandLine::parse(int argc, const char* const* argv)
{
    CommandLine line;
    // With no arguments the line keeps its default kind, tray, and no files.
    if (argc < 2)
        return line;
    const QByteArray first(argv[1]);
    if (first == "--pin") {
        line.kind = Kind::pin;
        // Every later argument is a file, even one that starts with a dash: "--pin a.png --help"
        // pins "a.png" and "--help", and a bare "--pin" gives kind pin with no files.
        for (int i = 2; i < argc; ++i)
            line.files << QByteArray(argv[i]);
    } else if (first == "--help" || first == "-h") {
        line.kind = Kind::help;
    } else {
        // Nothing else is understood, an option or not: better said than ignored.
        line.kind = Kind::unknownOption;
        line.unknown = first;
    }
    return line;
}

QString CommandLine::usage()
{
    return QStringLiteral("用法：vorlith [--pin 文件…]\n"
                          "\n"
                          "  不带参数        启动 Vorlith；它已在运行时，打开它的菜单。\n"
                          "  --pin 文件…     将图片文件置顶显示（PNG 或 JPEG）。\n"
                          "  --help          显示此帮助。\n");
}

QString CommandLine::unknownOptionMessage(const QByteArray& argument)
{
    return QStringLiteral("vorlith：无法识别的参数“%1”。运行 vorlith --help 查看用法。\n")
        .arg(QString::fromLocal8Bit(argument));
}

} // namespace vorlith
