// A shared library that loads but exports neither GetType nor InitDLL: the plug-in folder test
// puts it among the plug-ins.
extern "C" int NotAPlugin() { return 0; }
