// A header of the MIDI service.
#pragma once
