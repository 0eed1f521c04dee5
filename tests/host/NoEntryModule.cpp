// A loadable module that is not a plug-in: it has no entry.
extern "C" int notAPlugIn() { return 1; }
