#pragma once
// The demo of a route replicating into a GRE tunnel, on the joined host with the GRE multicast
// service and the configuration review after reload running: the tunnel's owner publishes its
// encapsulation and its configuration, a route goes out of Vlan30 and Tunnel1; the tunnel's
// status version moves on (the encapsulation leaves by another port), the route is recomputed and
// the configuration's active version follows; the route goes, and so does the configuration.

namespace Example {

// Returns 0 when every step showed what it should.
int runGreDemo();

}  // namespace Example
