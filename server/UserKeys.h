#pragma once

#include <string>

namespace server {

// A user's key: the secret the server hands an id at first sight and asks
// for with every write under that id. Only its digest is stored, so a copy
// of the database cannot act as anyone.
namespace user_key {

// 32 random bytes as 64 lower-case hex digits; "" when the system has no randomness.
std::string make();
// The SHA-256 of the key, in hex: what the users table keeps.
std::string digest(const std::string& key);
// Equal digests, compared in constant time.
bool sameDigest(const std::string& a, const std::string& b);

}  // namespace user_key
}  // namespace server
