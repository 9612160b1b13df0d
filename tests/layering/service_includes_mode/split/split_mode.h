// A header of the modes layer.
#pragma once
