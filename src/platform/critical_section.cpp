/*
 * Wraps a recursive pthread mutex: the holding thread may enter again, and each successful Enter
 * or TryEnter needs its own Leave before another thread can get in.
 */
#include "platform/critical_section.h"

namespace ostrel::platform {

CriticalSection::CriticalSection() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attributes);
    // The mutex keeps its own settings after initialisation.
    pthread_mutexattr_destroy(&attributes);
}

CriticalSection::~CriticalSection() { pthread_mutex_destroy(&mutex_); }

void CriticalSection::Enter() { pthread_mutex_lock(&mutex_); }

bool CriticalSection::TryEnter() { return pthread_mutex_trylock(&mutex_) == 0; }

void CriticalSection::Leave() { pthread_mutex_unlock(&mutex_); }

}  // namespace ostrel::platform
