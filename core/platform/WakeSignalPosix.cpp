/*
 * On systems other than Windows, keeps a counting semaphore inside the object's own byte storage,
 * so that posts made before a wait are remembered and one wait uses them all up.
 */
#include "core/platform/WakeSignal.h"

#if ! JUCE_WINDOWS

 #include <cerrno>
 #include <new>
 #include <semaphore.h>

namespace
{
static_assert (sizeof (sem_t) <= WakeSignal::kStorageBytes && alignof (sem_t) <= alignof (std::max_align_t));

sem_t* semaphoreIn (unsigned char* storage) noexcept { return std::launder (reinterpret_cast<sem_t*> (storage)); }
} // namespace

WakeSignal::WakeSignal()
{
    new (storage) sem_t;
    sem_init (semaphoreIn (storage), 0, 0);
}

WakeSignal::~WakeSignal() { sem_destroy (semaphoreIn (storage)); }

void WakeSignal::post() noexcept { sem_post (semaphoreIn (storage)); }

void WakeSignal::wait() noexcept
{
    auto* s = semaphoreIn (storage);
    // A signal handler can interrupt sem_wait with EINTR; only then is the wait repeated.
    while (sem_wait (s) != 0 && errno == EINTR)
    {
    }
    // Takes the counts that are left: after three posts sem_wait takes one and this loop two, so
    // the next wait blocks.
    while (sem_trywait (s) == 0)
    {
    }
}

#endif
