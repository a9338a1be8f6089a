#pragma once
// The demo's route-computation start-up: a small hosting agent that publishes a default scenario,
// starts the library through Fanorel::MulticastServiceRoot::doInit and shows the services follow
// the feature configuration.

namespace Example {

// Returns 0 when everything came up and went away as expected.
int runStartupDemo();

}  // namespace Example
