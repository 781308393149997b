#pragma once
// Self-registration of an installed product: the in-process server libraries
// lie in one folder beside the platform library, and a host run with the
// user's default class registry registers them there the first time, and
// again when that folder has moved. A registry named by the host (a flag or
// TESSERA_REGISTRY) belongs to whoever named it and is only ever read.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/inproc_server.h"

namespace automation {

// The file names of the in-process server libraries the product ships.
const std::vector<std::string>& ShippedServerFiles();

// The folder that holds the platform library, and with it every shipped
// library. Empty when it cannot be told.
std::filesystem::path ServerFolder();

// Loads `library` and calls its DllRegisterServer (or DllUnregisterServer)
// against the registry in force. `why` gets the reason of a failure.
// A library without the entry point answers kClassNotAvailable.
HResult CallRegistrationEntry(const std::filesystem::path& library, bool unregister, std::string& why);

// True when every shipped server in `folder` is the registered library of at
// least one class in the registry in force.
bool ServersRegisteredFrom(const std::filesystem::path& folder);

enum class SelfRegistration {
    kNotMine,     // a registry named by the host: left alone
    kCurrent,     // already registered from this folder
    kRegistered,  // written now
    kFailed,      // could not be written (the folder or the registry)
};

// Registers the shipped servers of ServerFolder() into the registry in force
// when it is the user's default one and it does not name them there yet.
SelfRegistration RegisterShippedServers();

// Registers the shipped servers of ServerFolder() into the registry in force,
// whoever named it: for a library host that keeps a registry of its own in
// its private folder when the user's cannot be written.
SelfRegistration RegisterShippedServersHere();

// What a host tells the user when a class cannot be created: the registry
// file that was read and how to register the servers in it.
std::string RegistrationHint();

}  // namespace automation
