// A small shared library for the lazy loader's tests.
extern "C" __attribute__((visibility("default"))) int lazyFixtureAnswer(int question)
{
    return question * 2 + 42;
}
