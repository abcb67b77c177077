/*
 * Checks how PinSourcePolicy::resolve picks where a pin's content comes from, given whether the
 * file manager is in front and what reading its selection gave. When it is not in front, the
 * clipboard wins whatever the state. When it is in front, selected images give its files and a
 * confirmed empty selection gives the clipboard. Any other state, or no read at all, becomes a
 * failure carrying that state, with no read reported as unavailable.
 */
#include "core/PinSourcePolicy.h"

#include <gtest/gtest.h>

#include <array>

using namespace vorlith;
using PinSourcePolicy::FileManagerState;
using PinSourcePolicy::Source;

namespace {

// The seven states the first test steps through, each expected to be ignored.
constexpr std::array kAllStates{
    FileManagerState::selectedImages, FileManagerState::confirmedNoImages, FileManagerState::needsConsent,
    FileManagerState::denied,         FileManagerState::timedOut,          FileManagerState::unavailable,
    FileManagerState::contextChanged,
};

} // namespace

TEST(PinSourcePolicy, FileManagerStateIsIgnoredWhenItIsNotInFront)
{
    // No read at all is checked on its own, since the loop covers only read states.
    EXPECT_EQ(PinSourcePolicy::resolve(false, std::nullopt), Source::clipboard());
    for (FileManagerState state : kAllStates)
        EXPECT_EQ(PinSourcePolicy::resolve(false, state), Source::clipboard()) << int(state);
}

TEST(PinSourcePolicy, FrontFileManagerNeverFallsBackToTheClipboardWithoutAClearAnswer)
{
    struct Row {
        std::optional<FileManagerState> fileManagerSelection;
        Source expected;
    };
    // With the file manager in front, a missing read fails as unavailable rather than falling back
    // to the clipboard.
    const Row rows[] = {
        {std::nullopt, Source::failure(FileManagerState::unavailable)}, // not read
        {FileManagerState::selectedImages, Source::fileManagerFiles()},
        {FileManagerState::confirmedNoImages, Source::clipboard()},
        {FileManagerState::needsConsent, Source::failure(FileManagerState::needsConsent)},
        {FileManagerState::denied, Source::failure(FileManagerState::denied)},
        {FileManagerState::timedOut, Source::failure(FileManagerState::timedOut)},
        {FileManagerState::unavailable, Source::failure(FileManagerState::unavailable)},
        {FileManagerState::contextChanged, Source::failure(FileManagerState::contextChanged)},
    };
    for (const Row& row : rows) {
        const Source source = PinSourcePolicy::resolve(true, row.fileManagerSelection);
        // On failure the message gives the state's number, or -1 when there was no read.
        EXPECT_EQ(source, row.expected) << (row.fileManagerSelection ? int(*row.fileManagerSelection) : -1);
    }
}

TEST(PinSourcePolicy, SourcesCompareByCaseThenByFailureState)
{
    const Source denied = Source::failure(FileManagerState::denied);
    EXPECT_EQ(denied.kind(), Source::Kind::failure);
    EXPECT_EQ(denied.failureState(), FileManagerState::denied);
    EXPECT_EQ(Source::clipboard().failureState(), std::nullopt);
    EXPECT_NE(denied, Source::failure(FileManagerState::timedOut));
    // Failures sort before file-manager files, which sort before the clipboard; among failures the
    // carried state decides, so denied sorts before timedOut.
    EXPECT_LT(denied, Source::failure(FileManagerState::timedOut));
    EXPECT_LT(Source::failure(FileManagerState::contextChanged), Source::fileManagerFiles());
    EXPECT_LT(Source::fileManagerFiles(), Source::clipboard());
}
