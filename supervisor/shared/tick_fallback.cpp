// FIXME: the supervisor's 1 ms tick arrives with the port layer; until then
// holding and releasing it does nothing.
__attribute__((weak)) void supervisor_enable_tick() {}
__attribute__((weak)) void supervisor_disable_tick() {}
