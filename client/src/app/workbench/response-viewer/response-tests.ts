/**
 * The Tests section of the response viewer: what the scripts of one send reported — their
 * errors, one row per listed test (`testRows` caps the list, with a line for the rest), and
 * their console lines coloured by level (`consoleLines` caps them the same way and cuts long
 * ones).
 */
import { ChangeDetectionStrategy, Component, computed, input } from '@angular/core';
import type { ScriptReport } from '../sending/records';
import { consoleLines, hiddenLinesLine } from './console-lines';
import { hiddenTestsLine, testRows } from './test-rows';

@Component({
  selector: 'app-response-tests',
  changeDetection: ChangeDetectionStrategy.OnPush,
  templateUrl: './response-tests.html',
})
export class ResponseTestsComponent {
  readonly report = input.required<ScriptReport>();

  protected readonly listed = computed(() => testRows(this.report().tests));
  protected readonly hiddenLine = computed(() => hiddenTestsLine(this.listed()));
  protected readonly logLines = computed(() => consoleLines(this.report().logs));
  protected readonly hiddenConsoleLine = computed(() => hiddenLinesLine(this.logLines()));

  protected levelClass(level: string): string {
    return level === 'error' || level === 'warn' || level === 'info' ? `rt-log-${level}` : '';
  }
}
