// Linked into the test programs that ask for absurd amounts of memory on purpose.

#if defined(__SANITIZE_ADDRESS__)
#define VEMBLO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMBLO_TEST_ASAN 1
#endif
#endif

#ifdef VEMBLO_TEST_ASAN
// Absurd allocations must fail as they do without the sanitizer, not end the test run.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif
