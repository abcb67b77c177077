// The source of each test folder's precompiled-header library: the header is all it builds.
