#include "app/shell/instance/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlith {
namespace {

using Kind = CommandLine::Kind;

CommandLine parse(std::vector<const char*> arguments)
{
    arguments.insert(arguments.begin(), "vorlith");
    return CommandLine::parse(int(arguments.size()), arguments.data());
}

// Anything not understood is said, not quietly taken as a start that opens the menu.
TEST(CommandLine, ArgumentsAreReadOrRefused)
{
    EXPECT_EQ(parse({}).kind, Kind::tray);
    EXPECT_EQ(parse({"--help"}).kind, Kind::help);
    EXPECT_EQ(parse({"-h"}).kind, Kind::help);
    for (const char* unknown : {"--frobnicate", "-x", "a.png", "--pin=a.png", "--help-all"}) {
        const CommandLine line = parse({unknown, "more"});
        EXPECT_EQ(line.kind, Kind::unknownOption) << unknown;
        EXPECT_EQ(line.unknown, QByteArray(unknown));
        EXPECT_TRUE(CommandLine::unknownOptionMessage(line.unknown).contains(QString::fromUtf8(unknown)));
    }
    // After --pin everything is a file, an option-like name or a name that is not UTF-8 too.
    const CommandLine pin = parse({"--pin", "a.png", "--help", "\xc4\xe3.png"});
    EXPECT_EQ(pin.kind, Kind::pin);
    EXPECT_EQ(pin.files, (QList<QByteArray>{"a.png", "--help", "\xc4\xe3.png"}));
    EXPECT_TRUE(CommandLine::usage().contains(QStringLiteral("--pin")));
}

} // namespace
} // namespace vorlith
