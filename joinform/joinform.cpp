// Placeholder until the screens are built.
namespace joinform {}
