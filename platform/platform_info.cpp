// The name under which this build reports its operating system family.
namespace orv::platform {
const char* platformFamily() { return "Linux"; }
}
