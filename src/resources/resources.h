// The program's resources, looked up by type and id.
#pragma once
