#pragma once

#include "app/updates/FeedTransport.h"

#include <QStringList>

#include <memory>

namespace vorlith {

// Finds and loads the module holding the feed's network side (see FeedTransport). It is never
// unloaded: what it made may live until the program ends.
namespace FeedTransportModule {

inline constexpr char fileName[] = "libvorlith-feed.so";
inline constexpr char entryName[] = "vorlith_make_feed_transport";
using Entry = FeedTransport* (*)(bool systemProxy);

// Beside the program (the build tree) and in its installed place relative to the program.
[[nodiscard]] QStringList defaultFolders();
// A transport from the first folder holding a module that loads and has the entry; empty
// when none does.
[[nodiscard]] std::unique_ptr<FeedTransport> load(const QStringList& folders, bool systemProxy);

} // namespace FeedTransportModule

} // namespace vorlith
