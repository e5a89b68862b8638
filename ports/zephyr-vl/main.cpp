// The firmware's entry: the kernel calls main() on the main thread.
int velmora_main();

int main(void) { return velmora_main(); }
