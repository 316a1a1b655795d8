/**
 * The workspace's side of a request run: the workspace and active environment a send goes
 * to, the scripts of the item's collection, the values scripts read and write, the script
 * sandbox, the route choice, and the day's counter. Tabs send through it, and the collection
 * runner receives it instead of the workbench's states. One per workbench.
 */
import { Injectable, inject } from '@angular/core';
import type { Observable } from 'rxjs';
import type { ScriptContext, ScriptLog, ScriptResult, ScriptWrite } from '../../../script-protocol';
import { ScriptRunner } from '../scripts/script-runner';
import type { SendInput, SendResult, SendUsage } from '../sending/records';
import type { RunPort } from '../sending/request-run';
import type { PhaseScripts, ScriptVars, ScriptedItem } from '../sending/send-scripts';
import { SenderService } from '../sending/sender.service';
import { EnvironmentsState } from '../environments/environments-state';
import { HistoryState } from '../history/history-state';
import { TreeState } from '../collections-tree/tree-state';
import { WorkspaceScope } from './workspace-scope';

@Injectable()
export class WorkspaceRunPort implements RunPort {
  private readonly scope = inject(WorkspaceScope);
  private readonly tree = inject(TreeState);
  private readonly environments = inject(EnvironmentsState);
  private readonly history = inject(HistoryState);
  private readonly scripts = inject(ScriptRunner);
  private readonly sender = inject(SenderService);

  workspaceId(): number {
    return this.scope.workspaceId();
  }

  environmentId(): number | null {
    return this.environments.activeEnvId();
  }

  scriptsFor(item: ScriptedItem): PhaseScripts {
    return this.tree.scriptsFor(item);
  }

  scriptVars(): ScriptVars {
    return this.environments.scriptVars();
  }

  runScripts(context: ScriptContext): Promise<ScriptResult> {
    return this.scripts.run(context);
  }

  applyScriptWrites(writes: readonly ScriptWrite[], logs: ScriptLog[]): Promise<void> {
    return this.environments.applyScriptWrites(writes, logs);
  }

  send(input: SendInput): Observable<SendResult> {
    return this.sender.pick().send(input);
  }

  takeUsage(usage: SendUsage): void {
    this.history.takeUsage(usage);
  }
}
