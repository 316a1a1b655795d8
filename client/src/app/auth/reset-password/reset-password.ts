import { ChangeDetectionStrategy, Component, inject, signal } from '@angular/core';
import { NonNullableFormBuilder, ReactiveFormsModule, Validators } from '@angular/forms';
import { ActivatedRoute, RouterLink } from '@angular/router';
import { apiErrorMessage } from '../../core/api/api-errors';
import { ApiService } from '../../core/api/api.service';
import type { ApiFailure } from '../../core/api/api-types';
import { AuthShellComponent } from '../../core/ui/auth-shell/auth-shell';
import type { ResetPasswordBody } from '../account-types';
import { newPasswordRules } from '../validators';

/** Sets a new password from the mailed reset link. */
@Component({
  selector: 'app-reset-password',
  changeDetection: ChangeDetectionStrategy.OnPush,
  imports: [ReactiveFormsModule, RouterLink, AuthShellComponent],
  templateUrl: './reset-password.html',
})
export class ResetPasswordComponent {
  private readonly api = inject(ApiService);
  private readonly query = inject(ActivatedRoute).snapshot.queryParamMap;
  protected readonly email = this.query.get('email') ?? '';
  protected readonly token = this.query.get('token') ?? '';
  protected readonly form = inject(NonNullableFormBuilder).group({
    password: ['', newPasswordRules],
    password_confirmation: ['', Validators.required],
  });
  protected readonly loading = signal(false);
  protected readonly done = signal('');
  protected readonly error = signal('');

  protected weak(): boolean {
    const control = this.form.controls.password;
    return control.touched && control.invalid;
  }

  protected mismatch(): boolean {
    const { password, password_confirmation } = this.form.controls;
    return password_confirmation.touched && password_confirmation.value !== password.value;
  }

  protected submit(): void {
    const v = this.form.getRawValue();
    if (this.form.invalid || v.password !== v.password_confirmation) {
      this.form.markAllAsTouched();
      return;
    }
    this.loading.set(true);
    this.error.set('');
    const body: ResetPasswordBody = {
      email: this.email,
      token: this.token,
      password: v.password,
      password_confirmation: v.password_confirmation,
    };
    this.api.post('auth_reset_password', body).subscribe({
      next: (reply) => {
        this.loading.set(false);
        this.done.set(reply.message ?? '');
      },
      error: (failure: ApiFailure) => {
        this.loading.set(false);
        this.error.set(apiErrorMessage(failure));
      },
    });
  }
}
