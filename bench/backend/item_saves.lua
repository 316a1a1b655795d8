-- Unforced saves of saved requests: each wrk thread takes its own 16 of the given ids
-- (the script's second argument, comma-separated) and saves them in turn, each save
-- carrying the version its previous answer gave. An item whose save is still under
-- way is skipped (a thread has at most 8 connections, so one is always free), so a 409
-- here is a real fault and counts as failed, like any answer but 200.
dofile(debug.getinfo(1, "S").source:sub(2):match("(.*/)") .. "../wrk-report.lua")

local register = setup
local thread_count = 0
function setup(thread)
  register(thread)
  thread:set("first", thread_count * 16)
  thread_count = thread_count + 1
end

function init(args)
  failures = 0
  ids, versions, busy, turn = {}, {}, {}, 0
  local all = {}
  for id in args[2]:gmatch("%d+") do all[#all + 1] = tonumber(id) end
  for i = 1, 16 do
    ids[i] = all[first + i]
    versions[ids[i]] = 1
  end
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "application/json"
  wrk.headers["Accept"] = "application/json"
  wrk.headers["Authorization"] = "Bearer " .. args[1]
end

function request()
  repeat
    turn = turn % #ids + 1
  until not busy[ids[turn]]
  local id = ids[turn]
  busy[id] = true
  local body = string.format(
    '{"id":%d,"name":"Saved %d","request":{"method":"POST","url":"{{base}}/users/%d","params":[],"headers":[],' ..
    '"auth":{"type":"inherit"},"body":{"mode":"raw","raw":"{}","language":"json"},"scripts":{"pre":"","test":""}},' ..
    '"description":"","version":%d,"force":false}', id, versions[id], id, versions[id])
  return wrk.format(nil, nil, nil, body)
end

function response(status, headers, body)
  count_failure(status == 200)
  -- The item's own id and version come first in an answer and in a 409's record.
  local id = tonumber(body:match('"id":(%d+)'))
  local version = tonumber(body:match('"version":(%d+)'))
  if id then
    busy[id] = nil
    if version then versions[id] = version end
  end
end
