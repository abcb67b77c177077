#pragma once

namespace vorlith::test {

// The vorlith program's capture overlays on the test's X server: its visible override-redirect
// windows exactly as wide as a monitor (`monitorWidth` pixels).
int programOverlaysShown(int monitorWidth);

} // namespace vorlith::test
