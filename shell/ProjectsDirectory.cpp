#include "ProjectsDirectory.h"
