// What ThreadSanitizer leaves unreported in the host tests' processes (the plug-in loaded in them
// among them). One entry, in JUCE and not ours:
//
// JUCE's MessageManager::currentThreadHasLockedMessageManager reads the message thread's id
// without the mutex that MessageManager::setCurrentThreadAsMessageThread writes it under. A
// MessageManagerLock taken on one thread (JUCE's wrapper takes one when an instance closes)
// while another thread makes itself JUCE's message thread (a host's idle call of another
// instance's editor) is reported on every such close. The read only asks whether the id is the
// reading thread's own, which neither the old id nor the new one is: the answer is the same
// whichever it sees. Any other race, in JUCE or ours, is still reported.

#if defined(__SANITIZE_THREAD__)
 #define TARVO2_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TARVO2_UNDER_THREAD_SANITIZER 1
 #endif
#endif

#if defined(TARVO2_UNDER_THREAD_SANITIZER)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:juce::MessageManager::currentThreadHasLockedMessageManager\n";
}
#endif
