import { Injectable } from '@angular/core';
import { runScriptPhase, startSandboxWorker } from './script-phase';
import { SCRIPT_TIMEOUT_MS, type ScriptContext, type ScriptResult } from '../../../script-protocol';

/**
 * Runs the scripts of one phase of one send, each phase in a fresh sandbox worker with the
 * time limit. Used by the workbench's send sequence and by the collection runner.
 */
@Injectable({ providedIn: 'root' })
export class ScriptRunner {
  /** Always resolves: script problems, a missing worker or a stuck one become `errors`. */
  run(context: ScriptContext): Promise<ScriptResult> {
    return runScriptPhase(context, { startWorker: startSandboxWorker, timeoutMs: SCRIPT_TIMEOUT_MS });
  }
}
