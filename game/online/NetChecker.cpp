/*
 * Checks the connection in a loop on a component kept across scene changes. init starts poll,
 * which waits, runs checkNet and takes the next delay from it, until the rules no longer require a
 * connection. The callbacks run on each round, not just when the state changes, so they must bear
 * repeated calls.
 */
#include "game/online/NetChecker.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Network.h"
#include "game/online/QuorRules.h"

namespace {

bool connectionRequired() {
    return QuorRules::rules().internetRequiredRemovedAds;
}

}  // namespace

NetChecker* NetChecker::instance() {
    if (!m_instance) {
        engine::GameObject* holder = engine::GameObject::Create("NetChecker");
        engine::DontDestroyOnLoad(holder);
        m_instance = holder->AddComponent<NetChecker>();
    }
    return m_instance.get();
}

void NetChecker::init() {
    NetChecker* c = instance();
    // Keeps a repeated init from starting a second loop beside the first.
    if (c->firstCheck_) return;
    c->polling_ = true;
    c->firstCheck_ = c->startSequence(c->poll());
}

engine::Sequence NetChecker::poll() {
    double delay = kConnectedDelay;
    for (;;) {
        co_await engine::WaitReal(delay);
        if (!checkNet(delay)) break;
    }
    polling_ = false;
}

bool NetChecker::checkNet(double& nextDelay) {
    ++rounds_;
    if (!connectionRequired()) {
        engine::Log::debug("NetChecker: the rules need no connection; checks stop");
        return false;
    }
    if (engine::Network::isReachable()) {
        if (connectionBack) connectionBack();
        nextDelay = kConnectedDelay;
        return true;
    }
    if (connectionLost) connectionLost();
    nextDelay = kLostDelay;
    return true;
}

void NetChecker::ResetForTests() {
    if (m_instance) engine::Destroy(&m_instance->gameObject());
    // Cleared at once, so the next instance() creates a new holder.
    m_instance.reset();
}
