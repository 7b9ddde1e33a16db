// The smallest plug-in the agent's loader accepts: the same three exports as
// oracle.so and nothing behind them. Its load time is the floor that the
// real plug-in's load is measured against.
extern "C" {

__attribute__((visibility("default"))) void* getFactory2() { return nullptr; }

__attribute__((visibility("default"))) int checkPluginVersion(const char* version) { return version ? 0 : -1; }

__attribute__((visibility("default"))) const char* getPluginVersion() { return "9.41.1020"; }
}
