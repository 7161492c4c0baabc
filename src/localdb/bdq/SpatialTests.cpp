#include "localdb/bdq/Bdq.h"

namespace korvi::bdq {

void addSpatialTests(QList<TestDefinition>&) {}

}  // namespace korvi::bdq
