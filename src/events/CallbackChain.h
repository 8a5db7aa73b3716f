#pragma once
// The ordered callbacks of one event key, all of one signature. Type-erased so that a hub can
// hold chains of different signatures; the signature is compared at run time.
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/base/Delegate.h"

namespace Corvane {

class CallbackChain {
public:
    struct Entry {
        std::type_index signature;              // typeid of R(P...), parameters without cv/ref
        Engine::DelegateKey key;                // identity: target + function
        std::shared_ptr<const void> callback;   // the Engine::Delegate of that signature
    };
    using Entries = std::vector<Entry>;

    explicit CallbackChain(Entry first);

    // Appends the callback; one already in the chain (same identity and signature) is ignored.
    // Throws Engine::ArgumentException when its signature differs from the chain's.
    void Add(Entry entry);

    // Removes the last occurrence of the callback, if any. Throws Engine::ArgumentException when
    // the signature differs from the chain's.
    void Remove(std::type_index signature, const Engine::DelegateKey& key);

    bool empty() const { return m_entries->empty(); }
    std::type_index signature() const { return m_entries->front().signature; }

    // The chain as it is now. The chain is copied on write, so a snapshot never changes while a
    // call walks it, whatever the callbacks register or unregister meanwhile.
    std::shared_ptr<const Entries> snapshot() const { return m_entries; }

    // The error of a call whose signature is not that of a callback.
    [[noreturn]] static void ThrowCallMismatch(std::type_index callback, std::type_index call);

    // Readable form of a signature, e.g. "void (int, std::string)".
    static std::string SignatureName(std::type_index signature);

private:
    void CheckSignature(std::type_index signature, const char* what) const;

    std::shared_ptr<const Entries> m_entries;
};

} // namespace Corvane
