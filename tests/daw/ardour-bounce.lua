-- SPDX-License-Identifier: GPL-3.0-or-later
-- Run by ardour7-lua: a new session on the dummy backend, a track holding a given A-format take,
-- the converter inserted by its VST3 or LV2 identity, and the track bounced with processing.
--
-- The headless tool cannot import files. The take gets onto the track by recording from the
-- dummy inputs for a moment and then writing the take into the sources that the recording made
-- (32-bit float WAV, one file per channel, written in place).
--
-- Settings come from the environment:
--   TAKE_DIR      folder of the session and of the take: channel files take-0.raw ... (raw
--                 32-bit float, native byte order), each TAKE_SAMPLES long
--   TAKE_SAMPLES  length of the take in samples
--   RATE          session rate in Hz
--   TRACK_INPUTS  inputs of the track; those beyond the take's channels stay silent
--   TAKE_CHANNELS channels of the take
--   PLUGIN_TYPE   VST3 or LV2
--   PLUGIN_ID     the plug-in's identity in that format
--   OUTPUTS       audio outputs asked of the plug-in (its channel count on the track)
--   PARAMETERS    "name=value,..." plug-in parameters set through the host's controls
--   RESULT        file that receives what was done: "key value" lines
--   STAGE         "all" (the default): everything above in one run; "save": the same up to the
--                 parameters, then the session is saved and closed without a bounce; "reopen":
--                 the session saved before is opened in this new process and bounced as it was
--                 saved (the track, its region and the plug-in with its stored state)
--
-- Any failure ends the script with an error; the test reads RESULT.

local function setting (name)
	local value = os.getenv (name)
	assert (value and value ~= "", "missing setting " .. name)
	return value
end

local dir = setting ("TAKE_DIR")
local takeSamples = tonumber (setting ("TAKE_SAMPLES"))
local rate = tonumber (setting ("RATE"))
local trackInputs = tonumber (setting ("TRACK_INPUTS"))
local takeChannels = tonumber (setting ("TAKE_CHANNELS"))
local pluginType = setting ("PLUGIN_TYPE")
local outputs = tonumber (setting ("OUTPUTS"))
local result = assert (io.open (setting ("RESULT"), "w"))

local function report (key, value)
	result:write (key, " ", tostring (value), "\n")
	result:flush ()
end

-- The offset of the data chunk of a mono 32-bit float WAV file, and its length in samples.
local function floatDataChunk (path)
	local f = assert (io.open (path, "rb"))
	local header = f:read (12)
	assert (header and header:sub (1, 4) == "RIFF" and header:sub (9, 12) == "WAVE", path .. ": not a WAV file")
	local offset = 12
	local format
	while true do
		f:seek ("set", offset)
		local chunk = f:read (8)
		assert (chunk and #chunk == 8, path .. ": no data chunk")
		local id, size = chunk:sub (1, 4), string.unpack ("<I4", chunk, 5)
		if id == "fmt " then
			format = f:read (16)
		elseif id == "data" then
			f:close ()
			local tag, channels, _, _, _, bits = string.unpack ("<I2I2I4I4I2I2", format)
			assert (tag == 3 and channels == 1 and bits == 32, path .. ": not mono 32-bit float")
			return offset + 8, size // 4
		end
		offset = offset + 8 + size + (size % 2)
	end
end

-- Writes the channel's samples (or silence) at the region's start and silence after it.
local function writeTake (path, channel, start)
	local offset, samples = floatDataChunk (path)
	assert (samples >= start + takeSamples, path .. ": the recording is shorter than the take")
	local content
	if channel < takeChannels then
		local raw = assert (io.open (dir .. "/take-" .. channel .. ".raw", "rb"))
		content = raw:read ("a")
		raw:close ()
		assert (#content == takeSamples * 4, "take channel " .. channel .. " has the wrong length")
	else
		content = string.rep ("\0", takeSamples * 4)
	end
	local f = assert (io.open (path, "r+b"))
	f:seek ("set", offset)
	f:write (string.rep ("\0", start * 4), content, string.rep ("\0", (samples - start - takeSamples) * 4))
	f:close ()
end

local stage = os.getenv ("STAGE") or "all"
assert (stage == "all" or stage == "save" or stage == "reopen", "unknown stage " .. stage)

assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
if stage == "reopen" then
	assert (load_session (dir .. "/session", "hosts"), "the saved session did not open")
else
	assert (create_session (dir .. "/session", "hosts", rate), "no session")
end
report ("rate", Session:nominal_sample_rate ())

local track, region, plugin
if stage == "reopen" then
	local route = Session:route_by_name ("take")
	assert (not route:isnil (), "no track in the saved session")
	track = route:to_track ()
	for r in track:playlist ():region_list ():iter () do region = r end
	assert (region ~= nil, "no region in the saved session")
	plugin = track:nth_plugin (0)
	assert (not plugin:isnil (), "no plug-in in the saved session")
	report ("region", region:position ():samples () .. " " .. region:length ():samples ())
else
	track = Session:new_audio_track (trackInputs, outputs, nil, 1, "take", -1, ARDOUR.TrackMode.Normal, true):front ()
	assert (not track:isnil (), "no track")

	-- Record somewhat more than the take. Arming and starting are requests that the engine carries
	-- out later; on a busy machine each is waited for.
	local function waitFor (condition, what)
		for _ = 1, 400 do
			if condition () then return end
			sleep (0.05)
		end
		error ("timed out waiting for " .. what)
	end
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	waitFor (function () return track:rec_enable_control ():get_value () == 1 end, "the track to arm")
	Session:maybe_enable_record (false)
	waitFor (function () return Session:record_status () ~= ARDOUR.Session.RecordState.Disabled end, "recording to be enabled")
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	waitFor (function () return Session:actively_recording () end, "recording to start")
	local wanted = takeSamples + rate // 4
	waitFor (function () return Session:transport_sample () > wanted end, "the recording to pass the take's length")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	waitFor (function () return not Session:transport_rolling () end, "the transport to stop")
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	Session:disable_record (false, false)

	-- The recorded region joins the playlist when the engine's butler has finished the capture,
	-- after the transport stopped: on a busy machine that takes a while.
	local function recordedRegion ()
		local found
		for r in track:playlist ():region_list ():iter () do found = r end
		return found
	end
	waitFor (function () return recordedRegion () ~= nil end, "the recorded region (nothing was recorded)")
	region = recordedRegion ()
	local audio = region:to_audioregion ()
	assert (audio:n_channels () == trackInputs, "the recording has " .. audio:n_channels () .. " channels")
	for c = 0, trackInputs - 1 do
		writeTake (region:source (c):to_filesource ():path (), c, region:start ():samples ())
	end
	-- The bounce is compared sample for sample: no fades at the region's ends.
	audio:set_fade_in_active (false)
	audio:set_fade_out_active (false)
	report ("region", region:position ():samples () .. " " .. region:length ():samples ())

	local types = { VST3 = ARDOUR.PluginType.VST3, LV2 = ARDOUR.PluginType.LV2 }
	plugin = ARDOUR.LuaAPI.new_plugin (Session, setting ("PLUGIN_ID"), types[pluginType], "")
	assert (not plugin:isnil (), "the plug-in was not found")
	assert (track:add_processor_by_index (plugin, 0, nil, true) == 0, "the plug-in was not inserted")
	-- One instance with the track's inputs as its sinks and the asked number of outputs.
	local audioType = ARDOUR.DataType ("audio")
	assert (track:customize_plugin_insert (plugin, 1, ARDOUR.ChanCount (audioType, outputs), ARDOUR.ChanCount (audioType, trackInputs)),
	        "the plug-in does not take " .. trackInputs .. " inputs to " .. outputs .. " outputs")

	local parameters = os.getenv ("PARAMETERS") or ""
	for name, value in parameters:gmatch ("([^=,]+)=([^,]+)") do
		-- A VST3 parameter's control carries its name and takes the normalised value; an LV2
		-- parameter's is named "property-URI:ID" and takes the plain value.
		local automatable = plugin:to_automatable ()
		local found = false
		for parameter in automatable:all_automatable_params ():iter () do
			local control = automatable:automation_control (parameter, false)
			if not control:isnil () and (control:name () == name or control:name ():sub (-#name - 1) == ":" .. name) then
				control:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
				report ("parameter", name .. " " .. control:get_value ())
				found = true
			end
		end
		assert (found, "no parameter " .. name)
	end
end
local insert = plugin:to_insert ()

if stage == "save" then
	-- A control's value reaches an LV2 plug-in at its next run: the engine runs the plug-in
	-- while the transport stands, as it would between a user's choice and the save.
	sleep (1)
	assert (Session:save_state ("", false, false, false, false, false) == 0, "the session was not saved")
	report ("saved", 1)
	report ("done", 1)
	result:close ()
	close_session ()
	return
end

report ("configured", insert:input_streams ():n_audio () .. " " .. insert:output_streams ():n_audio ())
report ("latency", plugin:signal_latency ())

local bounce = track:bounce_range (region:position ():samples (), region:position ():samples () + region:length ():samples (),
                                   ARDOUR.InterThreadInfo (), track:main_outs (), false, "bounce")
assert (not bounce:isnil (), "the bounce failed")
local bounced = bounce:to_audioregion ()
for c = 0, bounced:n_channels () - 1 do
	report ("bounced", bounce:source (c):to_filesource ():path ())
end
-- What the host shows for each parameter once the plug-in has run.
do
	local automatable = plugin:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if not control:isnil () then report ("value", control:name () .. "=" .. control:get_value ()) end
	end
end
report ("done", 1)
result:close ()
close_session ()
