// The screens' presenters live in the group folders beside this file; this unit only keeps the
// library whole while a group has none yet.
namespace velmora::screens {}
