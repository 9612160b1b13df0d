// A header of the services layer.
#pragma once
